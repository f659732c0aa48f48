#include "CheckList.h"

namespace validate {

std::vector<Check> selectedChecks(const Selection& selection) {
    std::vector<Check> all;
    if (selection.hosted()) {
        addHostedChecks(all);
        if (selection.kind == hosting::PluginKind::Clap) {
            addClapChecks(all);
            addClapPortChecks(all);
        }
#if !defined(_WIN32)
        if (selection.kind == hosting::PluginKind::Lv2Bundle || selection.kind == hosting::PluginKind::Lv2Uri) {
            addLv2Checks(all);
            addLv2UiChecks(all);
        }
#endif
    } else {
        addIdentityChecks(all);  // loading comes first: without it nothing else runs
        addLifecycleChecks(all);
        addAudioChecks(all);
        addAutomationChecks(all);
        addTransportChecks(all);
        addStateChecks(all);
        addMidiChecks(all);
        addLocaleChecks(all);
        addThreadChecks(all);
        addRealtimeChecks(all);
        addEditorChecks(all);
    }
    std::vector<Check> chosen;
    if (!selection.only.empty()) {
        for (const Check& check : all)
            if (selection.only == check.name) chosen.push_back(check);
        return chosen;
    }
    for (const Check& check : all) {
        bool skip = check.level > selection.level || (check.strictOnly && !selection.strict);
        for (const std::string& prefix : selection.skipped)
            if (std::string(check.name).compare(0, prefix.size(), prefix) == 0) skip = true;
        if (!skip || &check == &all.front()) chosen.push_back(check);
    }
    return chosen;
}

}  // namespace validate
