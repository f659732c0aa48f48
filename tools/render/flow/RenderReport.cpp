/*
 * Turns the figures of a finished render into text. printed and decibelText format numbers, and
 * lengthText turns a frame count into minutes and seconds. outputLine, clipWarning and summaryJson
 * each build their text from one RenderFigures and keep no state between calls.
 */
#include "flow/RenderReport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace render {

namespace {

// Formats one double into a 64-byte buffer; snprintf cuts longer text short rather than writing
// past the buffer.
std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Decibels with a sign and one decimal; the C libraries disagree on how they print infinities.
std::string decibelText(double decibels) {
    if (std::isinf(decibels)) return decibels < 0 ? "-inf" : "+inf";
    return printed("%+.1f", decibels);
}

std::string lengthText(std::int64_t frames, int sampleRate) {
    // Rounds to tenths first so the minutes and seconds agree. For example, 7 500 000 frames at
    // 48000 Hz is 1562.5 tenths, which llround makes 1563: 2 minutes and 363 tenths, printed
    // "2:36.3". %04.1f pads 5 s to "05.0".
    const auto tenths = static_cast<std::int64_t>(std::llround(static_cast<double>(frames) * 10.0 / sampleRate));
    return std::to_string(tenths / 600) + ":" + printed("%04.1f", static_cast<double>(tenths % 600) / 10.0);
}

}  // namespace

std::string outputLine(const std::string& name, const RenderFigures& figures) {
    std::string line = name + ": " + lengthText(figures.frames, figures.sampleRate) + ", " +
                       std::to_string(figures.sampleRate) + " Hz, " + sampleFormatName(figures.format) + ", peak " +
                       decibelText(decibelsOf(figures.levels.peak)) + " dBFS, " +
                       std::to_string(figures.levels.overFullScale) +
                       (isInteger(figures.format) ? " clipped" : " over full scale");
    // A normalised render always reports its gain, even 0 dB; a plain gain is named only when it
    // is not zero.
    if (figures.normalised)
        line += ", normalised by " + decibelText(figures.gainDecibels) + " dB";
    else if (figures.gainDecibels != 0.0)
        line += ", gain " + decibelText(figures.gainDecibels) + " dB";
    if (figures.faded) line += ", faded at the tail limit";
    return line;
}

std::string clipWarning(const std::string& name, const RenderFigures& figures) {
    // A float file keeps the values past full scale, so only integer formats warn.
    if (!isInteger(figures.format) || figures.levels.overFullScale == 0) return "";
    const double peak = decibelsOf(figures.levels.peak);
    // At least a tenth of a decibel beyond the excess, so the advice holds after rounding.
    const double advised = figures.gainDecibels - std::ceil(peak * 10.0 + 1.0) / 10.0;
    return std::to_string(figures.levels.overFullScale) + " samples clipped in '" + name + "' (peak " +
           decibelText(peak) + " dBFS); --normalize -1" +
           (advised >= -96.0 ? " or --gain " + printed("%.1f", advised) : std::string()) + " avoids it";
}

std::string summaryJson(const RenderFigures& figures) {
    // ordered_json keeps the keys in the order written here. The peak is widened from float to
    // double for output.
    const nlohmann::ordered_json summary = {
        {"frames", figures.frames},
        {"sample_rate", figures.sampleRate},
        {"peak", static_cast<double>(figures.levels.peak)},
        {"clipped", figures.levels.overFullScale},
        {"faded", figures.faded},
        {"gain_db", figures.gainDecibels},
    };
    return summary.dump() + "\n";
}

}  // namespace render
