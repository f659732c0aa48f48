#include "instrument/NoteTable.h"

namespace quorvel {

namespace {

// Computed by the compiler, with the arithmetic the processor would do: the
// first note costs nothing to build it.
struct NoteTable {
    float entries[128] = {};
    constexpr NoteTable() {
        double x = 8.175798915636872;
        for (float& entry : entries) {
            entry = static_cast<float>(x);
            x *= 1.059463094359;
        }
    }
};

constexpr NoteTable kTable;

}  // namespace

const float* noteFrequencies() { return kTable.entries; }

}  // namespace quorvel
