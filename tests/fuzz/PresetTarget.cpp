// The bytes as a program preset, read as quorvel-render's --load-fxp reads
// one, into a fresh instance of each instrument (one file can suit only one).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "flow/Preset.h"
#include "process/RenderError.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/Instruments.h"
#include "support/RecordingHost.h"

namespace fuzz {

int preset(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    for (int which = 0; which < kInstruments; ++which) {
        testhost::RecordingHost host;
        vst2::HostedPlugin instance(instrumentEntry(which), testhost::RecordingHost::callback);
        try {
            render::applyPreset(instance, bytes, "fuzz.fxp");
        } catch (const render::RenderError&) {
            // Refused: another plug-in's preset, or a damaged one.
        }
        vst2::AEffect* effect = instance.record();
        for (vst2::VstInt32 i = 0; i < effect->numParams; ++i) {
            const float value = effect->getParameter(effect, i);
            if (!(value >= 0.0f && value <= 1.0f)) {
                std::fprintf(stderr, "preset fuzzing: parameter %d holds %g after loading\n", i, value);
                std::abort();
            }
        }
    }
    return 0;
}

}  // namespace fuzz
