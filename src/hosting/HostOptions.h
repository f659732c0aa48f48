// How a tool hosts a plug-in, whatever the format: what the host calls
// itself, which plug-in of a file, how strict it is, and what guards the
// plug-in's first code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hosting {

// Lenient works around what a plug-in gets wrong and says so (rendering);
// strict refuses the plug-in with the same words (validating).
enum class Strictness { Lenient, Strict };

// Lives while a plug-in's own code first runs (its constructors, entry and
// instantiation). A command line uses it to name the plug-in if it crashes
// there; a module inside another program installs nothing.
class LoadGuard {
public:
    virtual ~LoadGuard() = default;
};

struct HostOptions {
    // What the plug-in hears when it asks for the host's name; a tool that
    // renders the same bits as another must give the same name.
    std::string hostName = "quorvel-render";
    // Chooses one of the plug-ins in a CLAP file; other kinds refuse one.
    std::string pluginId;
    // How the tool's user gives pluginId, for messages.
    std::string pluginIdOption = "--plugin-id";
    Strictness strictness = Strictness::Lenient;
    std::function<std::unique_ptr<LoadGuard>(const std::string& line)> guardLoading;

    std::unique_ptr<LoadGuard> guard(const std::string& line) const {
        return guardLoading ? guardLoading(line) : nullptr;
    }
    // A fault of the plug-in that a lenient host works around: a warning, or
    // a HostError when strict.
    void deviation(std::vector<std::string>& warnings, const std::string& message) const;
};

}  // namespace hosting
