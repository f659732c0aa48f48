/*
 * Turns a parameter's automation, given as a CSV file or as (seconds, value) pairs, into an
 * Automation whose points are ordered by time, and reads a value at any moment by straight lines
 * between those points. Both loaders find the parameter with resolveParameter and take its range
 * from the plug-in. Each point then goes through addPoint, which returns the reason it refuses a
 * point rather than throwing, so each caller can name the file line or the point number in its own
 * message.
 */
#include "flow/Automation.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "hosting/FileBytes.h"
#include "hosting/PluginProxy.h"
#include "flow/ParameterSetting.h"
#include "flow/TextFields.h"
#include "process/RenderError.h"
#include "midi/Transport.h"

namespace render {

namespace {

// Why the point cannot follow the others, or nothing once it is added. time is
// as given (seconds or beats), seconds the same point in seconds.
std::string addPoint(std::vector<Automation::Point>& points, const hosting::ParameterInfo& range, double time,
                     double seconds, double value) {
    if (!std::isfinite(time) || !std::isfinite(value)) return "a time or value that is not a number";
    if (time < 0.0) return "the time " + numberText(time) + " lies before the start";
    if (value < range.minimum || value > range.maximum)
        return "the value " + numberText(value) + " lies outside " + hosting::rangeText(range);
    // Order is checked on the converted seconds, so a beats file is compared after conversion. An
    // equal time is let through; that is how two points make a jump.
    if (!points.empty() && seconds < points.back().seconds) return "the time goes back";
    // The range was checked on the double, so narrowing to float happens only after a value has
    // been accepted.
    points.push_back({seconds, static_cast<float>(value)});
    return "";
}

}  // namespace

// Needs at least one point; both loaders throw before building an empty Automation.
float Automation::valueAt(double seconds) const {
    // This finds the first point strictly later than seconds. With two points at one time, reading
    // exactly at that time gives the later point's value.
    const auto after = std::upper_bound(points.begin(), points.end(), seconds,
                                        [](double t, const Point& point) { return t < point.seconds; });
    // Before the first point, and also exactly at the first point's time, the first point's value
    // holds.
    if (after == points.begin()) return points.front().value;
    // At or after the last point's time, the last value holds.
    if (after == points.end()) return points.back().value;
    const Point& before = after[-1];
    // The divisor cannot be zero: before.seconds <= seconds < after->seconds. For points (1 s, 0)
    // and (2 s, 10), reading at 1.5 s gives share 0.5 and a value of 5.
    const double share = (seconds - before.seconds) / (after->seconds - before.seconds);
    return static_cast<float>(before.value + share * (after->value - before.value));
}

Automation loadAutomation(hosting::PluginProxy& instrument, const std::string& text, const Transport& transport,
                          Speaker speaker) {
    // The first '=' splits the text, so the file path may contain '=' but the name may not.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw RenderError("'" + text + "' is not NAME=FILE or INDEX=FILE");
    const std::string path = text.substr(equals + 1);
    const bool job = speaker == Speaker::Job;
    // Errors about an ambiguous name suggest the index form in the caller's own syntax, and this
    // form quotes the file path back.
    const ParameterWords words{[&](int index) {
                                   return job ? "\"automate\": {\"" + std::to_string(index) + "\": ...}"
                                              : "--automate " + std::to_string(index) + "=" + path;
                               },
                               job ? "quorvel-render --info PLUGIN" : "--info"};
    const int parameter = resolveParameter(instrument, text.substr(0, equals), words);
    const hosting::ParameterInfo range = instrument.parameters()[static_cast<std::size_t>(parameter)];
    const std::vector<unsigned char> bytes = hosting::readFileBytes(path, "automation file", kMaxAutomationFileBytes);

    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    bool inBeats = false;
    std::vector<Automation::Point> points;
    // number counts every line, blank and '#' lines too, so messages match the file's own line
    // numbers.
    for (int number = 1; std::getline(lines, line); ++number) {
        const auto fail = [&](const std::string& why) {
            throw RenderError("automation file '" + path + "', line " + std::to_string(number) + ": " + why);
        };
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) fail("'" + line + "' is not time,value");
        const std::string unit = trimmed(line.substr(0, comma));
        // The unit header is recognised only before the first point. A later "beats,..." line
        // fails as a number instead.
        if (points.empty() && (unit == "seconds" || unit == "beats")) {
            inBeats = unit == "beats";
            continue;
        }
        double time = 0.0, value = 0.0;
        if (!readNumber(unit, time) || !readNumber(line.substr(comma + 1), value))
            fail("'" + line + "' is not two numbers, time,value");
        // Range and start checks use the time as written, so a negative beat is refused. Beats are
        // turned into seconds through the transport's tempo map.
        const std::string fault = addPoint(points, range, time, inBeats ? transport.secondsAt(time) : time, value);
        if (!fault.empty()) fail(fault);
    }
    if (points.empty()) throw RenderError("automation file '" + path + "' holds no points");
    return Automation(parameter, std::move(points));
}

Automation automationOfPoints(hosting::PluginProxy& instrument, const std::string& key,
                              const std::vector<std::pair<double, double>>& given, const ParameterWords& words) {
    const int parameter = resolveParameter(instrument, key, words);
    const hosting::ParameterInfo range = instrument.parameters()[static_cast<std::size_t>(parameter)];
    std::vector<Automation::Point> points;
    // Given points are already in seconds, so the same value serves as both the written time and
    // the seconds.
    for (const auto& [seconds, value] : given) {
        const std::string fault = addPoint(points, range, seconds, seconds, value);
        // The refused point was not pushed, so size()+1 is its 1-based number.
        if (!fault.empty())
            throw RenderError("automation of '" + key + "', point " + std::to_string(points.size() + 1) + ": " + fault);
    }
    if (points.empty()) throw RenderError("automation of '" + key + "' holds no points");
    return Automation(parameter, std::move(points));
}

}  // namespace render
