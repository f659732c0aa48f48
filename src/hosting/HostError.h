#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace hosting {

// A failure the user can act on; its message is one line.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What this host cannot drive through no fault of the plug-in: a feature it
// does not provide, a port kind it cannot connect, no audio to render.
class NotHostable : public HostError {
public:
    using HostError::HostError;
};

// A number as a message shows it: 0.5, 3600, 1e+30, nan.
inline std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

}  // namespace hosting
