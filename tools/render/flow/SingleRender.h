// One render of a scheduled song into the output file, its spectrogram and
// summary, ending with the output line on stdout.
#pragma once

#include <vector>

#include "flow/CommandLine.h"
#include "midi/MidiSource.h"

namespace hosting {
class PluginProxy;
}  // namespace hosting

namespace render {

class Automation;
class Transport;

// Without --gain or --normalize the samples are the plug-in's, bit for bit,
// streamed to the file. --gain multiplies each one as it passes; --normalize
// renders the whole song into a float scratch file first, then scales it
// into the output. Throws RenderError; nothing is left behind then.
void renderSingle(hosting::PluginProxy& instrument, const Options& options, const MidiSong& song,
                  const Transport& transport, const std::vector<Automation>& automation);

}  // namespace render
