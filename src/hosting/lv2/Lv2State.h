// An LV2 plug-in's state as a host keeps it with a session: its input
// controls and what its state interface saves, as lilv's Turtle text. Only
// plain, portable data is asked for, and files are kept as the paths the
// plug-in maps them to.
#pragma once

#include <lilv/lilv.h>

#include <string>
#include <vector>

#include "hosting/lv2/Lv2Ports.h"
#include "hosting/lv2/Lv2UridMap.h"

namespace hosting {

class Lv2State {
public:
    // Control values are read from and written to controls, by port index.
    Lv2State(LilvWorld* world, const LilvPlugin* plugin, Lv2UridMap& urids, const std::vector<Lv2Port>& ports,
             std::vector<float>& controls);

    // Both throw HostError; what names the state in messages.
    std::vector<unsigned char> save(LilvInstance* instance, const LV2_Feature* const* features);
    void restore(LilvInstance* instance, const LV2_Feature* const* features, const std::vector<unsigned char>& bytes,
                 const std::string& what);

private:
    static const void* portValue(const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type);
    static void setPortValue(const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t type);
    const Lv2Port* inputControl(const char* symbol) const;

    LilvWorld* world;
    const LilvPlugin* plugin;
    Lv2UridMap& urids;
    const std::vector<Lv2Port>& ports;
    std::vector<float>& controls;
    std::uint32_t floatType, doubleType, intType, longType, boolType;
};

}  // namespace hosting
