// Both instruments as a host sees them: identity, parameters, program and
// state chunk, checked through the record of the built library.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/RecordingHost.h"

using namespace vst2;
using testhost::Instance;
using testhost::RecordingHost;
using vst2::PluginLibrary;

namespace {

// Per-instrument expectations: plug-in file name, parameter count, and the name of parameter 5,
// which differs between the two.
struct ProductCase {
    const char* name;
    int paramCount;
    const char* param5;
};

// Parameterised by ProductCase; every test gets a freshly loaded library and one instance of it.
class Product : public ::testing::TestWithParam<ProductCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.isLoaded()) << library.error();
        ASSERT_NE(instance.record(), nullptr);
    }
    // One 4-byte float per parameter: 72 bytes for 18 parameters, 68 for 17.
    int chunkBytes() const { return GetParam().paramCount * 4; }

    PluginLibrary library{testhost::pluginFile(GetParam().name)};
    RecordingHost host;
    Instance instance{library, host};
};

// The fields a host reads off the record straight after loading; flags is checked with the editor
// bit masked out, so the check holds whether or not that bit is set.
TEST_P(Product, RecordAsTheHostFindsIt) {
    const AEffect* record = instance.record();
    EXPECT_EQ(record->magic, 0x56737450);
    EXPECT_EQ(record->numPrograms, 1);
    EXPECT_EQ(record->numParams, GetParam().paramCount);
    EXPECT_EQ(record->numInputs, 0);
    EXPECT_EQ(record->numOutputs, 2);
    EXPECT_EQ(record->flags & ~effFlagsHasEditor, 0x130);
    EXPECT_EQ(record->uniqueID, 0x5176726C);
    EXPECT_EQ(record->version, 1);
    EXPECT_EQ(record->initialDelay, 0);
    EXPECT_EQ(record->ioRatio, 1.0f);

    // A second instance from the same library shares uniqueID but has its own object pointer.
    Instance second(library, host);
    EXPECT_EQ(second.record()->uniqueID, record->uniqueID);
    EXPECT_NE(second.record()->object, record->object);
}

// Each text is written into a 100-byte buffer of 'x'; the bytes from the text's end through index
// limit must be zero and index limit + 1 untouched, so for the effect name with limit 32 exactly
// indices 0 to 32 are written.
TEST_P(Product, IdentityTextsAreZeroFilledToTheirLimits) {
    struct Case {
        VstInt32 opcode;
        std::string text;
        int limit;
    };
    for (const Case& c : {Case{effGetEffectName, GetParam().name, 32}, Case{effGetProductString, GetParam().name, 64},
                          Case{effGetVendorString, "Fen Marlowbus Orchard Sound Studio", 64}}) {
        std::vector<char> buffer(100, 'x');
        EXPECT_EQ(instance.dispatch(c.opcode, 0, 0, buffer.data()), 1);
        EXPECT_EQ(std::string(buffer.data()), c.text);
        for (int i = static_cast<int>(c.text.size()); i <= c.limit; ++i) EXPECT_EQ(buffer[i], '\0') << i;
        EXPECT_EQ(buffer[c.limit + 1], 'x');
    }
    EXPECT_EQ(instance.dispatch(effGetVendorVersion), 1000);
    EXPECT_EQ(instance.dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(instance.dispatch(effGetVstVersion), 2400);
}

// Only the three exact strings get 1; a longer name, a change of letter case, a send capability
// and the empty string all get -1.
TEST_P(Product, CanDoKnowsExactlyThreeCapabilities) {
    const std::pair<const char*, VstIntPtr> cases[] = {
        {"receiveVstEvents", 1},
        {"receiveVstMidiEvent", 1},
        {"receiveVstTimeInfo", 1},
        {"receiveVstMidiEventX", -1},
        {"ReceiveVstEvents", -1},
        {"sendVstMidiEvent", -1},
        {"", -1},
    };
    for (const auto& [text, answer] : cases) {
        // effCanDo takes a writable char pointer, so each literal is copied into a string first.
        std::string copy = text;
        EXPECT_EQ(instance.dispatch(effCanDo, 0, 0, copy.data()), answer) << text;
    }
}

// On, off, on: audioMasterWantMidi must be asked at each switch-on, two calls in all, not only at
// the first.
TEST_P(Product, SwitchingOnAlwaysAsksForMidi) {
    instance.dispatch(effMainsChanged, 0, 1);
    instance.dispatch(effMainsChanged, 0, 0);
    instance.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(host.callsOf(audioMasterWantMidi).size(), 2u);
}

// Indices 1 and 8 share the name "Attack"; 17 is named only on the 18-parameter instrument and
// empty on the other; every index, even 100 and -5, gets the same label.
TEST_P(Product, ParameterNamesLabelsAndDisplay) {
    EXPECT_EQ(instance.text(effGetParamName, 0), "Detune");
    EXPECT_EQ(instance.text(effGetParamName, 1), "Attack");
    EXPECT_EQ(instance.text(effGetParamName, 8), "Attack");
    EXPECT_EQ(instance.text(effGetParamName, 5), GetParam().param5);
    EXPECT_EQ(instance.text(effGetParamName, 12), "Env Dpth");
    EXPECT_EQ(instance.text(effGetParamName, 16), "Harsh");
    EXPECT_EQ(instance.text(effGetParamName, 17), GetParam().paramCount == 18 ? "Slide" : "");
    for (VstInt32 index : {0, 16, 100, -5}) EXPECT_EQ(instance.text(effGetParamLabel, index), "Ynk");

    // The 'q' fill shows that names for -1 and paramCount, and the display for 3, which returns 0,
    // write nothing.
    char untouched[16];
    std::memset(untouched, 'q', sizeof untouched);
    instance.dispatch(effGetParamName, -1, 0, untouched);
    instance.dispatch(effGetParamName, GetParam().paramCount, 0, untouched);
    EXPECT_EQ(instance.dispatch(effGetParamDisplay, 3, 0, untouched), 0);
    for (char c : untouched) EXPECT_EQ(c, 'q');
}

TEST_P(Product, ParametersAreClampedNonFiniteValuesAndOutOfRangeIndicesIgnored) {
    AEffect* record = instance.record();
    EXPECT_FLOAT_EQ(record->getParameter(record, 0), 0.85f);
    EXPECT_FLOAT_EQ(record->getParameter(record, 15), 0.375f);
    EXPECT_FLOAT_EQ(record->getParameter(record, 16), 0.01f);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Value set and value read back for parameter 6: in-range values kept, 1.5 and -0.25 clamped
    // to 1 and 0, and each non-finite value leaves the 0.7 set just before it, so the order of
    // rows matters.
    const std::pair<float, float> setAndStored[] = {
        {0.4f, 0.4f}, {1.5f, 1.0f}, {-0.25f, 0.0f}, {0.7f, 0.7f}, {kNaN, 0.7f}, {kInfinity, 0.7f}, {-kInfinity, 0.7f},
    };
    for (const auto& [value, stored] : setAndStored) {
        record->setParameter(record, 6, value);
        EXPECT_EQ(record->getParameter(record, 6), stored) << value;
    }
    // paramCount and -1 are out of range: setting them changes nothing and getting them reads 0.
    record->setParameter(record, GetParam().paramCount, 0.7f);
    record->setParameter(record, -1, 0.7f);
    EXPECT_EQ(record->getParameter(record, GetParam().paramCount), 0.0f);
    EXPECT_EQ(record->getParameter(record, -1), 0.0f);
    // Every index asked, 100 included, reports automatable.
    for (VstInt32 index : {0, 5, 100}) EXPECT_EQ(instance.dispatch(effCanBeAutomated, index), 1);
}

// A 30-character name comes back cut to its first 24; the string compare shows a terminator at
// byte 24 of the 'x'-filled buffer.
TEST_P(Product, SingleProgramWithATruncatedName) {
    EXPECT_EQ(instance.text(effGetProgramName), "Default");
    std::string longName(30, 'n');
    longName[0] = 'A';
    instance.dispatch(effSetProgramName, 0, 0, longName.data());
    char buffer[40];
    std::memset(buffer, 'x', sizeof buffer);
    instance.dispatch(effGetProgramName, 0, 0, buffer);
    EXPECT_EQ(std::string(buffer), longName.substr(0, 24));
    // Setting program 0, 1 or 5 always leaves program 0, the only one.
    for (VstIntPtr program : {0, 1, 5}) {
        instance.dispatch(effSetProgram, 0, program);
        EXPECT_EQ(instance.dispatch(effGetProgram), 0);
    }
}

// The pointer from effGetChunk is read after setParameter: offset 12 is parameter 3 (3 × 4 bytes)
// and reads 0.125, so the chunk is the live storage, for both isPreset values.
TEST_P(Product, ChunkIsTheLiveParameterStore) {
    AEffect* record = instance.record();
    for (VstInt32 isPreset : {0, 1}) {
        void* data = nullptr;
        ASSERT_EQ(instance.dispatch(effGetChunk, isPreset, 0, &data), chunkBytes());
        record->setParameter(record, 3, 0.125f);
        float stored;
        std::memcpy(&stored, static_cast<char*>(data) + 12, 4);
        EXPECT_EQ(stored, 0.125f);
    }
}

TEST_P(Product, SetChunkAcceptsExactlyTheParameterCount) {
    AEffect* record = instance.record();
    // One value more than the parameter count, so the oversized case has real data behind it;
    // value i is 0.05 × i.
    std::vector<float> values(GetParam().paramCount + 1);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.05f * static_cast<float>(i);
    // Sizes 4 short, 4 over and 0 are refused with 0 and leave parameter 0 at its 0.85 default.
    for (int bytes : {chunkBytes() - 4, chunkBytes() + 4, 0}) {
        EXPECT_EQ(instance.dispatch(effSetChunk, 0, bytes, values.data()), 0) << bytes;
        EXPECT_FLOAT_EQ(record->getParameter(record, 0), 0.85f);
    }
    // The exact size is accepted, returns the byte count, and parameter i then holds 0.05 × i.
    EXPECT_EQ(instance.dispatch(effSetChunk, 1, chunkBytes(), values.data()), chunkBytes());
    for (int i = 0; i < GetParam().paramCount; ++i) EXPECT_EQ(record->getParameter(record, i), values[i]) << i;

    // Each value as setParameter would take it: clamped, or kept where the chunk's is not finite.
    values[1] = std::numeric_limits<float>::quiet_NaN();
    values[2] = -std::numeric_limits<float>::infinity();
    values[6] = 5.0f;
    values[7] = -5.0f;
    EXPECT_EQ(instance.dispatch(effSetChunk, 0, chunkBytes(), values.data()), chunkBytes());
    // Parameters 1 and 2 keep 0.05 and 0.1 from the previous load because their new values are not
    // finite; 6 and 7 clamp 5 and -5 to 1 and 0.
    EXPECT_EQ(record->getParameter(record, 1), 0.05f);
    EXPECT_EQ(record->getParameter(record, 2), 0.1f);
    EXPECT_EQ(record->getParameter(record, 6), 1.0f);
    EXPECT_EQ(record->getParameter(record, 7), 0.0f);
}

// The name generator gives test names such as
// Instruments/Product.RecordAsTheHostFindsIt/QuorvelMono.
INSTANTIATE_TEST_SUITE_P(Instruments, Product,
                         ::testing::Values(ProductCase{"QuorvelMono", 18, "ReTrig"},
                                           ProductCase{"QuorvelPoly", 17, "Mid Cut"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
