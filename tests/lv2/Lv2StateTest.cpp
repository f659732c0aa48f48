// State through the LV2 state interface: the VST 2 chunk's bytes, a faithful
// round trip, and a refusal of what does not fit that changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <lv2/atom/atom.h>

#include "formats/lv2/Lv2Plugin.h"
#include "lv2/Renders.h"
#include "params/ParamIndex.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"
#include "support/RecordingHost.h"

namespace {

using namespace lv2host;
using StoredState = Lv2Instance::StoredState;

// Note 50 from frame 0 to 6000 in 512-frame cycles, 12000 frames in all; built once and shared.
const testhost::Script& phrase() {
    static const testhost::Script script{
        {testhost::midi(0, 0x90, 50, 100), testhost::midi(6000, 0x80, 50, 0)}, {512}, 12000};
    return script;
}

// Values away from every default.
void setPorts(Lv2Instance& instance, const quorvel::Product& product) {
    // Parameter i gets 0.05 + 0.05 * i, so parameter 3 gets 0.2.
    for (int i = 0; i < product.parameters.count(); ++i) instance.control(i) = 0.05f + 0.05f * static_cast<float>(i);
}

// A 64-frame cycle without events: run is where port values are taken into the state, so a save
// after it holds them.
void runOneCycle(Lv2Instance& instance) {
    float left[64], right[64];
    instance.run(64, {}, left, right);
}

// Saves into a fresh state and returns the bytes under the plug-in's state key, or none when that
// key is missing; the save itself must succeed.
std::vector<std::uint8_t> stateBytes(Lv2Instance& instance) {
    StoredState state;
    EXPECT_EQ(instance.save(state), LV2_STATE_SUCCESS);
    const LV2_URID key = instance.uris().map(quorvel::lv2::kStateKey);
    return state.count(key) != 0 ? state[key].bytes : std::vector<std::uint8_t>{};
}

// The chunk a VST 2 instance of product holds after these bytes were set as its chunk.
std::vector<std::uint8_t> vst2ChunkAfter(const quorvel::Product& product, std::vector<std::uint8_t> bytes) {
    // A VST 2 instance of the same product, with its own library, gives back the chunk it holds;
    // effGetChunk returns the size and points chunk at the bytes, which are copied out before the
    // instance goes.
    vst2::PluginLibrary library(testhost::pluginFile(product.name));
    testhost::RecordingHost host;
    testhost::Instance instance(library, host);
    instance.dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(bytes.size()), bytes.data());
    void* chunk = nullptr;
    const auto size = static_cast<std::size_t>(instance.dispatch(vst2::effGetChunk, 0, 0, &chunk));
    const auto* data = static_cast<const std::uint8_t*>(chunk);
    return {data, data + size};
}

class Lv2State : public ::testing::TestWithParam<const quorvel::Product*> {
protected:
    const quorvel::Product& product = *GetParam();
};

TEST_P(Lv2State, SavesOneChunkWithTheVst2ChunkBytes) {
    const Lv2Library library(product.name);
    Lv2Instance instance(library, product, 44100.0);
    setPorts(instance, product);
    runOneCycle(instance);
    StoredState state;
    ASSERT_EQ(instance.save(state), LV2_STATE_SUCCESS);
    // Exactly one value is saved.
    ASSERT_EQ(state.size(), 1u);
    const LV2_URID key = instance.uris().map(quorvel::lv2::kStateKey);
    ASSERT_EQ(state.count(key), 1u);
    const Lv2Instance::StoredValue& value = state[key];
    EXPECT_EQ(value.type, instance.uris().map(LV2_ATOM__Chunk));
    EXPECT_NE(value.flags & LV2_STATE_IS_POD, 0u);
    // Four bytes per parameter, one float each in parameter order.
    ASSERT_EQ(value.bytes.size(), 4u * static_cast<std::size_t>(product.parameters.count()));
    for (int i = 0; i < product.parameters.count(); ++i) {
        float stored;
        std::memcpy(&stored, &value.bytes[4 * static_cast<std::size_t>(i)], sizeof stored);
        EXPECT_EQ(stored, instance.control(i)) << "parameter " << i;
    }
    // A VST 2 instance given these bytes holds the very same chunk, so both formats share one
    // state layout.
    EXPECT_EQ(vst2ChunkAfter(product, value.bytes), value.bytes);
}

TEST_P(Lv2State, RestoredInstanceSoundsAsTheSavedOne) {
    StoredState saved;
    // Ports set, one cycle run and the state saved inside the instance that renders the original.
    const testhost::Rendered original = renderLv2(product, 44100.0f, phrase(), [&](Lv2Instance& instance) {
        setPorts(instance, product);
        runOneCycle(instance);
        ASSERT_EQ(instance.save(saved), LV2_STATE_SUCCESS);
    });
    std::vector<std::uint8_t> restoredBytes;
    const testhost::Rendered restored = renderLv2(product, 44100.0f, phrase(), [&](Lv2Instance& instance) {
        // Restored in a fresh instance whose ports were never set.
        ASSERT_EQ(instance.restore(saved), LV2_STATE_SUCCESS);
        runOneCycle(instance);
        restoredBytes = stateBytes(instance);
    });
    // The saved state has one value, so begin() is the chunk; saving after the restore gives the
    // same bytes back.
    EXPECT_EQ(restoredBytes, saved.begin()->second.bytes);
    EXPECT_EQ(firstDifference(restored, original), -1);
    // And it differs from an instance left at its defaults, so the restore carried something
    // audible.
    EXPECT_NE(firstDifference(restored, renderLv2(product, 44100.0f, phrase())), -1);
}

TEST_P(Lv2State, RefusesWhatIsNotItsChunkAndChangesNothing) {
    const Lv2Library library(product.name);
    Lv2Instance instance(library, product, 44100.0);
    const LV2_URID key = instance.uris().map(quorvel::lv2::kStateKey);
    const LV2_URID chunk = instance.uris().map(LV2_ATOM__Chunk);
    const std::size_t size = 4u * static_cast<std::size_t>(product.parameters.count());
    const std::vector<std::uint8_t> ones(size, 0x3f);  // every value about 0.75
    // A chunk of the wrong size, empty included, is refused as unknown; the wrong type as a bad
    // type; the wrong key or no value at all as no property.
    const struct {
        const char* what;
        StoredState state;
        LV2_State_Status status;
    } cases[] = {
        {"one value short", {{key, {chunk, 0, std::vector<std::uint8_t>(size - 4, 0x3f)}}}, LV2_STATE_ERR_UNKNOWN},
        {"one value more", {{key, {chunk, 0, std::vector<std::uint8_t>(size + 4, 0x3f)}}}, LV2_STATE_ERR_UNKNOWN},
        {"empty", {{key, {chunk, 0, {}}}}, LV2_STATE_ERR_UNKNOWN},
        {"a string", {{key, {instance.uris().map(LV2_ATOM__String), 0, ones}}}, LV2_STATE_ERR_BAD_TYPE},
        {"another key", {{instance.uris().map("urn:other:state"), {chunk, 0, ones}}}, LV2_STATE_ERR_NO_PROPERTY},
        {"nothing", {}, LV2_STATE_ERR_NO_PROPERTY},
    };
    // Non-default values first, so a refusal that reset or partly wrote the state would show in
    // the bytes.
    setPorts(instance, product);
    runOneCycle(instance);
    const std::vector<std::uint8_t> before = stateBytes(instance);
    for (const auto& c : cases) {
        EXPECT_EQ(instance.restore(c.state), c.status) << c.what;
        // Checked after every case: a refused restore leaves the stored bytes as they were.
        EXPECT_EQ(stateBytes(instance), before) << c.what;
    }
}

TEST_P(Lv2State, StoresValuesAsVst2DoesClampedAndNotFiniteIgnored) {
    const Lv2Library library(product.name);
    Lv2Instance instance(library, product, 44100.0);
    const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             2.0f,
                             -1.0f,
                             0.5f};
    std::vector<std::uint8_t> bytes(4u * static_cast<std::size_t>(product.parameters.count()));
    // special repeats across parameters: parameter i gets special[i % 6], so parameter 1 gets
    // infinity and parameter 3 gets 2.0.
    for (std::size_t i = 0; i < bytes.size() / 4; ++i)
        std::memcpy(&bytes[4 * i], &special[i % std::size(special)], sizeof(float));
    const StoredState state{
        {instance.uris().map(quorvel::lv2::kStateKey), {instance.uris().map(LV2_ATOM__Chunk), 0, bytes}}};
    ASSERT_EQ(instance.restore(state), LV2_STATE_SUCCESS);
    const std::vector<std::uint8_t> stored = stateBytes(instance);
    // The LV2 store keeps what a VST 2 instance keeps for the same chunk, for NaN, infinities and
    // out-of-range values alike.
    EXPECT_EQ(stored, vst2ChunkAfter(product, bytes));
    float detune;
    std::memcpy(&detune, &stored[4 * quorvel::param::Detune], sizeof detune);
    EXPECT_EQ(detune, product.parameters[quorvel::param::Detune].defaultValue);  // NaN there: kept
}

// A port that keeps its value is not stored again: a restored value stays
// until the host moves the port.
TEST_P(Lv2State, RestoredValueStaysUntilThePortChanges) {
    const Lv2Library library(product.name);
    Lv2Instance instance(library, product, 44100.0);
    // Volume as the plug-in's state holds it, not as the port does.
    auto volume = [&] {
        float value;
        std::memcpy(&value, &stateBytes(instance)[4 * quorvel::param::Volume], sizeof value);
        return value;
    };
    instance.control(quorvel::param::Volume) = 0.2f;
    runOneCycle(instance);
    std::vector<std::uint8_t> bytes = stateBytes(instance);
    const float restoredVolume = 0.9f;
    // Only Volume changes in the chunk, to 0.9; the port stays at 0.2.
    std::memcpy(&bytes[4 * quorvel::param::Volume], &restoredVolume, sizeof restoredVolume);
    ASSERT_EQ(instance.restore(
                  {{instance.uris().map(quorvel::lv2::kStateKey), {instance.uris().map(LV2_ATOM__Chunk), 0, bytes}}}),
              LV2_STATE_SUCCESS);
    runOneCycle(instance);
    // The port still holds 0.2, but as it has not changed, the cycle leaves the restored 0.9 in
    // place.
    EXPECT_EQ(volume(), 0.9f);
    instance.control(quorvel::param::Volume) = 0.3f;
    runOneCycle(instance);
    // Moving the port does replace the restored value.
    EXPECT_EQ(volume(), 0.3f);
}

// One instance of the suite per product, named after it.
INSTANTIATE_TEST_SUITE_P(Products, Lv2State, ::testing::Values(&quorvel::monoProduct(), &quorvel::polyProduct()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
