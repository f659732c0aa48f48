/*
 * Records each call the plug-in makes to its host and answers it the way a simple host would. The
 * callback gets no context of its own, so it reaches the newest RecordingHost through the static
 * current pointer. A call made while no host exists is answered with 0 and is not recorded.
 * Instances are created through the library's entry with this callback.
 */
#include "support/RecordingHost.h"

#include "hosting/vst2/HostAnswers.h"

namespace testhost {

using namespace vst2;

std::string pluginFile(const std::string& name) {
#if defined(_WIN32)
    return vst2::besideExecutable(name + ".dll");
#else
    return vst2::besideExecutable(name + ".so");
#endif
}

// Each new host takes over as current, and destroying any host clears it, even if a later host
// still exists.
RecordingHost* RecordingHost::current = nullptr;

RecordingHost::RecordingHost() { current = this; }

RecordingHost::~RecordingHost() { current = nullptr; }

VstIntPtr VST_CALL RecordingHost::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                           float opt) {
    if (current == nullptr) return 0;
    current->calls.push_back(HostCall{effect, opcode, index, value, ptr, opt});
    // The version answer can be changed per test; every other opcode gets the shared answers for
    // 44100 Hz and blocks of 512.
    return opcode == audioMasterVersion ? current->versionAnswer : settingsAnswer(opcode, 44100.0, 512);
}

// Returns copies, in the order the calls arrived.
std::vector<HostCall> RecordingHost::callsOf(VstInt32 opcode) const {
    std::vector<HostCall> matching;
    for (const HostCall& call : calls)
        if (call.opcode == opcode) matching.push_back(call);
    return matching;
}

// The host argument is not stored: calls reach whichever RecordingHost is current, so the one
// passed in must be the newest and must outlive the instance.
Instance::Instance(const PluginLibrary& library, RecordingHost& /*host*/, const char* entryName)
    : HostedPlugin(library.entry(entryName), &RecordingHost::callback) {}

}  // namespace testhost
