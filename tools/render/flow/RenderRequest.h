// What one render asks for besides the plug-in and the song, whoever asks:
// the command line fills it from its options, the Python module from its
// arguments, and both check it against the same limits.
#pragma once

#include <optional>
#include <string>

#include "flow/Renderer.h"
#include "midi/MidiSelection.h"

namespace render {

struct RenderRequest {
    RenderSettings render;  // rate, block, tail, preroll
    double maxLengthSeconds = 3600.0;
    double tempo = 120.0;                                   // beats per minute until the file's first tempo change
    MidiSelection selection;                                // channels, tracks
    std::optional<double> gainDecibels, normalizeDecibels;  // at most one of them
    bool allowEffect = false, allowSilence = false;
};

struct NumberLimit {
    double low, high;
};

// The rate is also a whole number of Hz: the audio file holds no fraction.
constexpr NumberLimit kRateLimit{8000.0, 384000.0};
constexpr NumberLimit kBlockLimit{1.0, 65536.0};
constexpr NumberLimit kTailLimit{0.0, 600.0};
constexpr NumberLimit kPrerollLimit{0.0, 600.0};
constexpr NumberLimit kTempoLimit{1.0, 1000.0};
constexpr NumberLimit kMaxLengthLimit{0.0, 86400.0};
constexpr NumberLimit kGainLimit{-96.0, 48.0};
constexpr NumberLimit kNormalizeLimit{-60.0, 0.0};

enum class RequestField { Rate, Block, Tail, Preroll, Tempo, MaxLength, Gain, Normalize };

// Throws RenderError for a number that is none, outside its limit, or a
// rate with a fraction; nameOf gives a field's name as the caller's user
// writes it ("--rate", "rate").
void checkRequest(const RenderRequest& request, std::string (*nameOf)(RequestField));

}  // namespace render
