/*
 * Opens the plug-in file through the hosting library, with its name, id and strictness taken from
 * the check context. The library's exceptions become check outcomes: NotHostable skips the check,
 * and any other HostError fails it. openClap goes the same way and downcasts the proxy it gets
 * back.
 */
#include "OpenHosted.h"

#include <string>

#include "Subject.h"
#include "hosting/HostError.h"
#include "hosting/OpenPlugin.h"

namespace validate {

std::unique_ptr<hosting::PluginProxy> openHosted(CheckContext& context, bool tellDeviations) {
    hosting::HostOptions options;
    options.hostName = "quorvel-validate";
    options.pluginId = context.subject.pluginId();
    options.pluginIdOption = "--id";
    // Strictness follows the run, so problems a lenient open would work around fail here in a
    // strict run.
    options.strictness = context.strict ? hosting::Strictness::Strict : hosting::Strictness::Lenient;
    try {
        std::unique_ptr<hosting::PluginProxy> proxy = hosting::openPlugin(context.subject.file(), options);
        if (tellDeviations)
            for (const std::string& warning : proxy->renderWarnings()) context.warn(warning);
        return proxy;
    } catch (const hosting::NotHostable& error) {
        throw CheckSkipped(error.what());
    } catch (const hosting::HostError& error) {
        throw CheckFailed(error.what());
    }
}

std::unique_ptr<hosting::ClapProxy> openClap(CheckContext& context) {
    std::unique_ptr<hosting::PluginProxy> proxy = openHosted(context);
    // The cast is not checked, so callers must already know the file is a CLAP plug-in.
    return std::unique_ptr<hosting::ClapProxy>(static_cast<hosting::ClapProxy*>(proxy.release()));
}

}  // namespace validate
