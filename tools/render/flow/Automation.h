// "--automate NAME=FILE.csv": a parameter's value over the song, from points
// in seconds or in beats (quarter notes), straight lines between them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "flow/ParameterSetting.h"

namespace hosting {
class PluginProxy;
}  // namespace hosting

namespace render {

class Transport;

// An automation file of more bytes is refused: millions of points are no curve.
constexpr std::size_t kMaxAutomationFileBytes = 64u << 20;

class Automation {
public:
    struct Point {
        double seconds;
        float value;
    };

    Automation(int parameter, std::vector<Point> points) : index(parameter), points(std::move(points)) {}

    int parameter() const { return index; }
    // The first point's value before it, the last one's after it; two points
    // at one time make a jump.
    float valueAt(double seconds) const;

private:
    int index;
    std::vector<Point> points;  // by time
};

// Reads "NAME=FILE" or "INDEX=FILE". The file holds one "time,value" pair a
// line, values in the parameter's range, times never going back; an optional first line
// "seconds,value" or "beats,value" says how times count (seconds when
// absent); blank lines and lines starting with # are skipped. Throws
// RenderError naming the file and line.
Automation loadAutomation(hosting::PluginProxy& instrument, const std::string& text, const Transport& transport,
                          Speaker speaker = Speaker::CommandLine);

// The same from (seconds, value) points, for a parameter given by name or
// index (words put it as the caller does); throws RenderError naming the point.
Automation automationOfPoints(hosting::PluginProxy& instrument, const std::string& key,
                              const std::vector<std::pair<double, double>>& points, const ParameterWords& words);

}  // namespace render
