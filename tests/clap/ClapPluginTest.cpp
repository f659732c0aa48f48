// Each .clap loaded as a host loads it: the entry, the factory and the
// descriptor, every extension's answers, state across instances and formats,
// the VST 2 twin's bits, and what a careless or hostile host may do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "clap/ClapTestHost.h"
#include "golden/GoldenScripts.h"
#include "params/ParamIndex.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"
#include "support/RecordingHost.h"
#include "support/VoicePathChoice.h"

namespace {

using namespace claphost;
using quorvel::Product;

// Only an exact match of the mono name selects the mono product; every other string, whatever it
// is, yields the poly product.
const Product& productNamed(const std::string& name) {
    return name == "QuorvelMono" ? quorvel::monoProduct() : quorvel::polyProduct();
}

// The product reference is resolved from GetParam when each test's fixture is built, so every
// TEST_P below runs once for each name in the instantiation at the end.
class ClapPlugin : public ::testing::TestWithParam<const char*> {
protected:
    const Product& product = productNamed(GetParam());
};

// Builds the reference chunk from the VST 2 build of the same product: it sets each listed index
// to its value, then asks the instance for its chunk.
std::vector<unsigned char> vst2Chunk(const Product& product, const std::vector<std::pair<int, float>>& values) {
    vst2::PluginLibrary library(testhost::pluginFile(product.name));
    testhost::RecordingHost host;
    testhost::Instance instance(library, host);
    for (const auto& [index, value] : values) instance.setParameter(index, value);
    void* chunk = nullptr;
    // The dispatch result is taken as the chunk's length in bytes, and the bytes are copied while
    // the instance that gave the pointer is still alive.
    const auto size = static_cast<std::size_t>(instance.dispatch(vst2::effGetChunk, 0, 0, &chunk));
    const auto* bytes = static_cast<const unsigned char*>(chunk);
    return std::vector<unsigned char>(bytes, bytes + size);
}

// Reads the entry, the factory and the descriptor in the order a host does, then tries plug-in
// creation with bad arguments.
TEST_P(ClapPlugin, EntryFactoryAndDescriptorAsAHostReadsThem) {
    const ClapLibrary library(product.name);
    const clap::PluginEntry& entry = library.entry();
    EXPECT_TRUE(clap::compatible(entry.clapVersion));
    // Unpaired init and deinit, as wrappers call them, keep the library usable.
    EXPECT_TRUE(entry.init("elsewhere.clap"));
    entry.deinit();
    // An unknown id and a null id must both give no factory.
    EXPECT_EQ(entry.getFactory("clap.no-such-factory"), nullptr);
    EXPECT_EQ(entry.getFactory(nullptr), nullptr);

    const clap::PluginFactory& factory = library.factory();
    // Exactly one plug-in per library, so index 1 is already past the end and gives a null
    // descriptor.
    ASSERT_EQ(factory.getPluginCount(&factory), 1u);
    EXPECT_EQ(factory.getPluginDescriptor(&factory, 1), nullptr);
    const clap::PluginDescriptor* descriptor = factory.getPluginDescriptor(&factory, 0);
    ASSERT_NE(descriptor, nullptr);
    // The id is a fixed reverse-domain prefix followed by the product name.
    EXPECT_STREQ(descriptor->id, (std::string("studio.fen-marlowbus.") + product.name).c_str());
    EXPECT_STREQ(descriptor->name, product.name);
    EXPECT_STREQ(descriptor->vendor, quorvel::kVendorName);
    EXPECT_STREQ(descriptor->description, product.description);
    EXPECT_TRUE(std::strlen(descriptor->version) > 0);
    // The feature array ends with a null pointer. The vector comparison below checks both the
    // features and their order.
    std::vector<std::string> features;
    for (const char* const* feature = descriptor->features; *feature != nullptr; ++feature)
        features.push_back(*feature);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));

    TestHost host;
    // Creation is refused for a foreign id, a null id and a null host record alike.
    EXPECT_EQ(factory.createPlugin(&factory, host.record(), "studio.fen-marlowbus.Other"), nullptr);
    EXPECT_EQ(factory.createPlugin(&factory, host.record(), nullptr), nullptr);
    EXPECT_EQ(factory.createPlugin(&factory, nullptr, descriptor->id), nullptr);
}

// Checks the ports, parameters, latency and voices that each extension reports against the
// product's own table.
TEST_P(ClapPlugin, PortsParametersAndVoicesAsTheProductsTableSays) {
    const ClapLibrary library(product.name);
    TestHost host;
    ClapInstance instance(library, host);
    const clap::Plugin& plugin = instance.plugin();
    EXPECT_EQ(plugin.getExtension(&plugin, "clap.no-such-extension"), nullptr);

    const auto* audio = instance.extension<clap::PluginAudioPorts>(clap::kExtAudioPorts);
    ASSERT_NE(audio, nullptr);
    // The instrument has no audio input and one stereo main output. An in-place pair of kInvalidId
    // means the output shares no buffer with an input.
    EXPECT_EQ(audio->count(&plugin, true), 0u);
    ASSERT_EQ(audio->count(&plugin, false), 1u);
    clap::AudioPortInfo port{};
    EXPECT_FALSE(audio->get(&plugin, 0, true, &port));
    ASSERT_TRUE(audio->get(&plugin, 0, false, &port));
    EXPECT_EQ(port.channelCount, 2u);
    EXPECT_EQ(port.flags & clap::kAudioPortIsMain, clap::kAudioPortIsMain);
    EXPECT_STREQ(port.portType, "stereo");
    EXPECT_EQ(port.inPlacePair, clap::kInvalidId);

    const auto* notes = instance.extension<clap::PluginNotePorts>(clap::kExtNotePorts);
    ASSERT_NE(notes, nullptr);
    // There is one note input and no note output; it accepts both CLAP and MIDI dialects and
    // prefers CLAP.
    ASSERT_EQ(notes->count(&plugin, true), 1u);
    EXPECT_EQ(notes->count(&plugin, false), 0u);
    clap::NotePortInfo notePort{};
    ASSERT_TRUE(notes->get(&plugin, 0, true, &notePort));
    EXPECT_EQ(notePort.supportedDialects, clap::kNoteDialectClap | clap::kNoteDialectMidi);
    EXPECT_EQ(notePort.preferredDialect, clap::kNoteDialectClap);

    const auto* params = instance.extension<clap::PluginParams>(clap::kExtParams);
    ASSERT_NE(params, nullptr);
    // Each table row's index serves as both the info index and the CLAP id, and every value is
    // normalised to 0..1. The stepped flag must be set exactly for rows that have toggle text, and
    // the current value starts at the row's default.
    ASSERT_EQ(params->count(&plugin), static_cast<std::uint32_t>(product.parameters.count()));
    for (const quorvel::ParameterRow& row : product.parameters) {
        SCOPED_TRACE(row.name);
        clap::ParamInfo info{};
        ASSERT_TRUE(params->getInfo(&plugin, static_cast<std::uint32_t>(row.index), &info));
        EXPECT_EQ(info.id, static_cast<clap::Id>(row.index));
        EXPECT_STREQ(info.name, row.name);
        EXPECT_GT(std::strlen(info.module), 0u);
        EXPECT_EQ(info.minValue, 0.0);
        EXPECT_EQ(info.maxValue, 1.0);
        EXPECT_EQ(info.defaultValue, static_cast<double>(row.defaultValue));
        EXPECT_EQ((info.flags & clap::kParamIsStepped) != 0, row.place.toggleText != nullptr);
        EXPECT_EQ(instance.value(info.id), static_cast<double>(row.defaultValue));
    }
    clap::ParamInfo info{};
    // An index equal to the count is one past the last parameter, and id 999 is not a parameter.
    EXPECT_FALSE(params->getInfo(&plugin, params->count(&plugin), &info));
    double value = 0.0;
    EXPECT_FALSE(params->getValue(&plugin, 999, &value));

    EXPECT_NE(instance.extension<clap::PluginRender>(clap::kExtRender), nullptr);
    const auto* latency = instance.extension<clap::PluginLatency>(clap::kExtLatency);
    // Latency and voice info are read after activation. The poly product reports eight voices and
    // the mono product one, with capacity equal to the count.
    ASSERT_TRUE(instance.activate(48000.0, 512));
    EXPECT_EQ(latency->get(&plugin), 0u);
    clap::VoiceInfo voices{};
    ASSERT_TRUE(instance.extension<clap::PluginVoiceInfo>(clap::kExtVoiceInfo)->get(&plugin, &voices));
    EXPECT_EQ(voices.voiceCount, product.name == std::string("QuorvelPoly") ? 8u : 1u);
    EXPECT_EQ(voices.voiceCapacity, voices.voiceCount);
}

TEST_P(ClapPlugin, ValueTextsAreTheEditorsAndReadBack) {
    const ClapLibrary library(product.name);
    TestHost host;
    ClapInstance instance(library, host);
    const clap::Plugin& plugin = instance.plugin();
    const auto* params = instance.extension<clap::PluginParams>(clap::kExtParams);
    struct Case {
        clap::Id id;
        double value;
        const char* text;
    };
    // 0.337 shows as "33", not "34", so the fraction is dropped rather than rounded. 7.0 lies
    // beyond the range and shows as "100".
    std::vector<Case> cases{{quorvel::param::Cut, 0.337, "33"},
                            {quorvel::param::Cut, 1.0, "100"},
                            {quorvel::param::Cut, 0.0, "0"},
                            {quorvel::param::Cut, 7.0, "100"}};
    // QuorvelMono's check box.
    if (product.name == std::string("QuorvelMono"))
        cases.insert(cases.end(),
                     {{quorvel::param::mono::ReTrig, 1.0, "On"}, {quorvel::param::mono::ReTrig, 0.0, "Off"}});
    for (const auto& c : cases) {
        char text[64];
        ASSERT_TRUE(params->valueToText(&plugin, c.id, c.value, text, sizeof text));
        EXPECT_STREQ(text, c.text);
        double back = -1.0;
        ASSERT_TRUE(params->textToValue(&plugin, c.id, text, &back));
        // The out-of-range case reads back as 1.0, hence the min. "33" reads back as 0.33, within
        // 0.01 of 0.337.
        EXPECT_NEAR(back, std::min(c.value, 1.0), 0.01) << text;
    }
    // Two bytes hold one character and the terminator. The 'x' filling would show if no terminator
    // were written.
    char small[2] = {'x', 'x'};
    ASSERT_TRUE(params->valueToText(&plugin, quorvel::param::Cut, 0.5, small, sizeof small));
    EXPECT_STREQ(small, "5");  // cut to the room given, terminated
    double value = -1.0;
    // Empty text, letters, trailing letters and a doubled sign must all be refused, as must null
    // text and an unknown id.
    for (const char* text : {"", "abc", "12x", "--3"})
        EXPECT_FALSE(params->textToValue(&plugin, quorvel::param::Cut, text, &value)) << text;
    EXPECT_FALSE(params->textToValue(&plugin, quorvel::param::Cut, nullptr, &value));
    EXPECT_FALSE(params->textToValue(&plugin, 999, "50", &value));
    EXPECT_FALSE(params->valueToText(&plugin, 999, 0.5, small, sizeof small));
    // None of the failed calls above may write to the output, so it still holds its preset.
    EXPECT_EQ(value, -1.0);
}

// The CLAP state must equal the VST 2 chunk byte for byte, whatever the stream moves per call.
TEST_P(ClapPlugin, StateIsTheVst2ChunkWhateverTheStreamsTransferAtATime) {
    const std::vector<std::pair<int, float>> values{{quorvel::param::Cut, 0.75f}, {quorvel::param::Volume, 0.125f}};
    const std::vector<unsigned char> chunk = vst2Chunk(product, values);
    // The chunk holds four bytes per parameter.
    ASSERT_EQ(chunk.size(), 4u * static_cast<std::size_t>(product.parameters.count()));

    const ClapLibrary library(product.name);
    TestHost host;
    {
        ClapInstance instance(library, host);
        EventList changes;
        // The changes reach the plug-in through a params flush outside processing. The save then
        // uses a stream that takes one byte per write, so the plug-in must loop over partial
        // writes.
        for (const auto& [index, value] : values) changes.add(parameter(0, static_cast<clap::Id>(index), value));
        instance.extension<clap::PluginParams>(clap::kExtParams)->flush(&instance.plugin(), changes.record(), nullptr);
        std::vector<unsigned char> saved;
        ASSERT_TRUE(instance.save(saved, 1));
        EXPECT_EQ(saved, chunk);
        // With the failing flag every write returns -1, and the save must report failure.
        EXPECT_FALSE(instance.save(saved, 1, true));
    }
    // A fresh instance loads through reads of at most 3 bytes, so each four-byte value straddles
    // two reads.
    ClapInstance fresh(library, host);
    ASSERT_TRUE(fresh.load(chunk, 3));
    EXPECT_EQ(fresh.value(quorvel::param::Cut), 0.75);
    EXPECT_EQ(fresh.value(quorvel::param::Volume), 0.125);
    // A load that succeeds asks the host for exactly one value rescan.
    EXPECT_EQ(host.valueRescans, 1);
}

// Each unusable state must fail and leave the instance as it was: no value taken, no rescan
// requested, and something logged.
TEST_P(ClapPlugin, AStateItCannotUseChangesNothing) {
    const ClapLibrary library(product.name);
    TestHost host;
    ClapInstance instance(library, host);
    std::vector<unsigned char> good;
    ASSERT_TRUE(instance.save(good));
    std::vector<unsigned char> shorter(good.begin(), good.end() - 1);
    std::vector<unsigned char> longer = good;
    longer.push_back(0);
    const std::vector<unsigned char> empty;
    std::vector<unsigned char> changed = good;
    // This touches the last byte of Cut's four-byte slot, so Cut keeping its default shows the
    // load was not applied.
    changed[4 * quorvel::param::Cut + 3] ^= 0x01;  // would change Cut if taken
    // With reads of 5 and failAfter 8, the stream returns 5, then 5 (its position is still below
    // 8), then -1. The error arrives after 10 bytes are already delivered.
    const struct {
        const char* what;
        const std::vector<unsigned char>& bytes;
        std::uint64_t failAfter;
    } cases[] = {{"empty", empty, UINT64_MAX},
                 {"one byte short", shorter, UINT64_MAX},
                 {"one byte long", longer, UINT64_MAX},
                 {"a read error midway", changed, 8}};
    for (const auto& c : cases) {
        EXPECT_FALSE(instance.load(c.bytes, 5, c.failAfter)) << c.what;
        // Every failed load must leave Cut at its default, so nothing from a partly read or misfit
        // state is applied.
        EXPECT_EQ(instance.value(quorvel::param::Cut), product.parameters[quorvel::param::Cut].defaultValue) << c.what;
    }
    EXPECT_EQ(host.valueRescans, 0);
    EXPECT_FALSE(host.logs.empty());
}

// Parameterised on a voice path. TearDown restores "widest" so later tests run on that path.
class ClapBitIdentity : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { testhost::setVoicePath("widest"); }
};

TEST_P(ClapBitIdentity, GoldenScriptsRenderAsThroughVst2AsNotesAndAsMidi) {
    testhost::setVoicePath(GetParam());
    const struct {
        const Product& product;
        const testhost::Script& script;
    } cases[] = {{quorvel::monoProduct(), golden::monoScript()}, {quorvel::polyProduct(), golden::polyScript()}};
    for (const auto& c : cases) {
        // Both products render at the rate of the first checksum entry.
        const float rate = golden::kChecksums[0].sampleRate;
        SCOPED_TRACE(c.product.name);
        // One VST 2 render per product is compared with two CLAP renders: notes sent as CLAP note
        // events and notes sent as MIDI. Each must be audible (peak above 0.01) and identical
        // sample for sample (firstDifference of -1).
        const testhost::Rendered vst2 = testhost::renderFresh(c.product.name, rate, c.script);
        for (bool asMidi : {false, true}) {
            const testhost::Rendered clap = renderClap(c.product, rate, c.script, asMidi);
            EXPECT_GT(peak(clap), 0.01f);
            EXPECT_EQ(firstDifference(clap, vst2), -1) << (asMidi ? "as MIDI" : "as notes");
        }
    }
}

// Runs once for each voice path that runnablePaths reports.
INSTANTIATE_TEST_SUITE_P(Paths, ClapBitIdentity, ::testing::ValuesIn(testhost::runnablePaths()));

// A change at frame 100 of a block sounds as a block boundary there does.
TEST_P(ClapPlugin, ParameterEventsTakeEffectAtTheirFrame) {
    // Each call builds its own library, host and instance, so the two renders share no state. The
    // note starts in the first block; in the second, Volume and Cut change either at frame 100 of
    // a 512-frame call or at frame 0 of a 412-frame call that follows a 100-frame one (100 + 412 =
    // 512).
    auto render = [&](bool split) {
        const ClapLibrary library(product.name);
        TestHost host;
        ClapInstance instance(library, host);
        EXPECT_TRUE(instance.activate(44100.0, 512) && instance.start());
        std::vector<float> left(2048), right(2048);
        EventList events;
        events.add(note(clap::kEventNoteOn, 0, 57, 0.8));
        instance.process(512, events, left.data(), right.data());
        events.clear();
        const auto volume = parameter(split ? 0 : 100, quorvel::param::Volume, 0.9);
        const auto cut = parameter(split ? 0 : 100, quorvel::param::Cut, 0.1);
        if (split) {
            // The first 100 frames of the split case carry no events.
            instance.process(100, EventList(), &left[512], &right[512]);
            events.add(volume);
            events.add(cut);
            instance.process(412, events, &left[612], &right[612]);
        } else {
            events.add(volume);
            events.add(cut);
            instance.process(512, events, &left[512], &right[512]);
        }
        return testhost::Rendered{left, right};
    };
    const testhost::Rendered atFrame = render(false);
    // The same output from both shows that an event at frame 100 is applied exactly there.
    EXPECT_EQ(firstDifference(atFrame, render(true)), -1);
    EXPECT_GT(peak(atFrame), 0.01f);
}

// Out of order, beyond the block, unknown, for another port or space, short,
// NaN: nothing crashes, every sample is finite, the good notes sound.
TEST_P(ClapPlugin, EventsAHostShouldNotSendAreSurvived) {
    const ClapLibrary library(product.name);
    TestHost host;
    ClapInstance instance(library, host);
    ASSERT_TRUE(instance.activate(48000.0, 256) && instance.start());
    EventList events;
    // This note at frame 200 comes before one at frame 10, so the list's times are out of order.
    events.add(note(clap::kEventNoteOn, 200, 60, 0.9));
    events.add(note(clap::kEventNoteOn, 10, 64, 0.9));    // before the one before it
    events.add(note(clap::kEventNoteOn, 9999, 67, 0.9));  // beyond the block
    events.add(note(clap::kEventNoteOn, 5, 70, 0.9, 1));  // another port
    events.add(note(clap::kEventNoteOn, 5, -1, 0.9));     // no key
    // Key 300 is outside the key range and the velocity is NaN.
    events.add(note(clap::kEventNoteOn, 5, 300, std::numeric_limits<double>::quiet_NaN()));
    events.add(parameter(20, 999, 0.5));
    events.add(parameter(20, quorvel::param::Volume, std::numeric_limits<double>::quiet_NaN()));
    events.add(parameter(20, quorvel::param::Cut, std::numeric_limits<double>::infinity()));
    events.add(midi(30, 0xF0, 0x7E, 0x7F));
    events.add(midi(30, 0x45, 0x10, 0x10));
    clap::EventNote foreign = note(clap::kEventNoteOn, 40, 72, 1.0);
    foreign.header.spaceId = 7;
    events.add(foreign);
    clap::EventNote unknown = note(99, 40, 72, 1.0);
    events.add(unknown);
    clap::EventNote cut = note(clap::kEventNoteOn, 40, 74, 1.0);
    // The header claims 12 bytes, fewer than a note event holds.
    cut.header.size = 12;
    events.add(cut);
    std::vector<float> left(256 * 8), right(256 * 8);
    // Only the first block carries events. Seven empty blocks follow, 2048 frames in all, so the
    // notes that were taken keep sounding and the peak check sees them.
    EXPECT_EQ(instance.process(256, events, left.data(), right.data()), clap::kProcessContinue);
    for (int block = 1; block < 8; ++block) instance.process(256, EventList(), &left[256 * block], &right[256 * block]);
    for (std::size_t i = 0; i < left.size(); ++i) ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
    EXPECT_GT(peak(testhost::Rendered{left, right}), 0.01f);
    // The NaN and infinite values, and the change to id 999, must leave Volume and Cut at their
    // defaults.
    EXPECT_EQ(instance.value(quorvel::param::Volume), product.parameters[quorvel::param::Volume].defaultValue);
    EXPECT_EQ(instance.value(quorvel::param::Cut), product.parameters[quorvel::param::Cut].defaultValue);
}

TEST_P(ClapPlugin, CallsOutOfTheLifeCycleAreRefused) {
    const ClapLibrary library(product.name);
    TestHost host;
    ClapInstance instance(library, host);
    std::vector<float> left(64), right(64);
    EXPECT_EQ(instance.process(64, EventList(), left.data(), right.data()), clap::kProcessError) << "before activate";
    EXPECT_FALSE(instance.start()) << "start before activate";
    // Rates of 0, NaN and 1e10 are refused. The loop below accepts 1 and 1e9, so at least that
    // span works.
    EXPECT_FALSE(instance.activate(0.0, 64)) << "a rate of 0";
    EXPECT_FALSE(instance.activate(std::numeric_limits<double>::quiet_NaN(), 64));
    EXPECT_FALSE(instance.activate(1e10, 64));
    EXPECT_EQ(instance.plugin().getExtension(&instance.plugin(), nullptr), nullptr);
    ASSERT_TRUE(instance.activate(44100.0, 64));
    // Calling the plug-in directly bypasses the wrapper's active flag, so the plug-in itself must
    // refuse a second activation.
    EXPECT_FALSE(instance.plugin().activate(&instance.plugin(), 48000.0, 1, 64)) << "activate twice";
    EXPECT_EQ(instance.process(64, EventList(), left.data(), right.data()), clap::kProcessError) << "before start";
    ASSERT_TRUE(instance.start());
    // A null right channel must give a process error.
    EXPECT_EQ(instance.process(64, EventList(), left.data(), nullptr), clap::kProcessError) << "one output missing";
    EventList chord;
    chord.add(note(clap::kEventNoteOn, 0, 60, 1.0));
    chord.add(note(clap::kEventNoteOn, 3, 64, 1.0));
    // The chord's second note at frame 3 lies beyond the 0- and 1-frame blocks, and both must
    // still return continue.
    for (std::uint32_t frames : {0u, 1u, 64u})
        EXPECT_EQ(instance.process(frames, chord, left.data(), right.data()), clap::kProcessContinue) << frames;
    // Other rates after deactivate, the least and the largest: the engine follows them.
    for (double rate : {96000.0, 1.0, 1e9}) {
        // Each new rate needs stop, then deactivate, in that order, before activating again.
        instance.stop();
        instance.deactivate();
        ASSERT_TRUE(instance.activate(rate, 64)) << rate;
        ASSERT_TRUE(instance.start());
        EXPECT_EQ(instance.process(64, chord, left.data(), right.data()), clap::kProcessContinue);
        for (std::size_t i = 0; i < left.size(); ++i) ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
    }
}

TEST_P(ClapPlugin, AHostThatOffersNoExtensionStillGetsSound) {
    const ClapLibrary library(product.name);
    // Passing false makes the host answer null to every extension request.
    TestHost host(false);
    ClapInstance instance(library, host);
    const auto* gui = instance.extension<clap::PluginGui>(clap::kExtGui);
    ASSERT_NE(gui, nullptr);
#if !defined(_WIN32)
    // Without a timer or a descriptor watch the editor's events would never run.
    EXPECT_FALSE(gui->create(&instance.plugin(), clap::kWindowApiX11, false));
#endif
    // This name is refused here on every platform, not only where X11 is checked.
    EXPECT_FALSE(gui->create(&instance.plugin(), "cocoa", false));
    ASSERT_TRUE(instance.activate(44100.0, 128) && instance.start());
    EventList events;
    events.add(note(clap::kEventNoteOn, 0, 60, 1.0));
    std::vector<float> left(128), right(128);
    EXPECT_EQ(instance.process(128, events, left.data(), right.data()), clap::kProcessContinue);
    // Saving and loading state still succeed without the host's state extension.
    std::vector<unsigned char> state;
    EXPECT_TRUE(instance.save(state));
    EXPECT_TRUE(instance.load(state));
}

// Each ClapPlugin test runs once per instrument name.
INSTANTIATE_TEST_SUITE_P(Instruments, ClapPlugin, ::testing::Values("QuorvelMono", "QuorvelPoly"));

}  // namespace
