// The renderer's commands read their arguments the same way.
#pragma once

#include <CLI/CLI.hpp>

#include "RenderError.h"

namespace render {

// False when only help was asked for, which is then printed. Throws
// RenderError, one line, for arguments that cannot be used.
inline bool parseArguments(CLI::App& app, int argc, char** argv) {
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
