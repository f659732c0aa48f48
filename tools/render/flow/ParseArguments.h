// The renderer's commands read their arguments the same way.
#pragma once

#include <CLI/CLI.hpp>

#include "process/RenderError.h"

namespace render {

// False when only help was asked for, which is then printed. Throws
// RenderError, one line, for arguments that cannot be used. Only --long and
// -s are options, on every system: "/home/me/Plug.dll", as Wine users type
// paths, is a value.
inline bool parseArguments(CLI::App& app, int argc, char** argv) {
    app.allow_windows_style_options(false);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) {
        app.exit(help);
        return false;
    } catch (const CLI::ParseError& error) {
        throw RenderError(error.what());
    }
    return true;
}

}  // namespace render
