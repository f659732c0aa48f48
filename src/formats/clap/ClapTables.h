// The format's function tables: each entry finds the instance behind the
// plug-in record and calls it; nothing thrown crosses into the host.
#pragma once

#include "clap/Clap.h"

namespace quorvel::clapformat {

class ClapPlugin;

clap::Plugin pluginRecord(const clap::PluginDescriptor* descriptor, ClapPlugin* instance);

}  // namespace quorvel::clapformat
