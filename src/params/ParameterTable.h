// One row per parameter: the only place a product spells a parameter's name,
// default and place on the panel. Host answers, engine and editor read it.
#pragma once

#include "params/ParamIndex.h"

namespace quorvel {

enum class PanelColumn { Oscillator, Filter, Amplifier };

struct PanelPlace {
    PanelColumn column;
    int y;
    const char* toggleText;  // a check box with this text; null for a name and a value box
};

struct ParameterRow {
    int index;
    const char* name;  // at most 8 characters
    float defaultValue;
    PanelPlace place;
};

class ParameterTable {
public:
    // rows[i].index must be i (rowsInIndexOrder, checked where a table is built).
    template <int N>
    constexpr explicit ParameterTable(const ParameterRow (&rows)[N]) : rows(rows), rowCount(N) {
        static_assert(N <= param::kMaxCount, "more parameters than the stores hold");
    }

    int count() const { return rowCount; }
    bool contains(int index) const { return index >= 0 && index < rowCount; }
    const ParameterRow& operator[](int index) const { return rows[index]; }
    const ParameterRow* begin() const { return rows; }
    const ParameterRow* end() const { return rows + rowCount; }

private:
    const ParameterRow* rows;
    int rowCount;
};

template <int N>
constexpr bool rowsInIndexOrder(const ParameterRow (&rows)[N]) {
    for (int i = 0; i < N; ++i)
        if (rows[i].index != i) return false;
    return true;
}

}  // namespace quorvel
