/*
 * Builds the fixed 320 by 260 panel: three captions across the top, a title bar at y 230, and
 * columns at x 10, 120 and 220. Each column takes the table's rows for its PanelColumn, sorted by
 * place.y with ties kept in table order. A row with toggle text becomes one 90-wide Toggle. Any
 * other row becomes a 60-wide name label beside a 30-wide value box, both bound to row.index.
 */
#include "editor/SynthEditor.h"

#include <algorithm>
#include <vector>

#include "editor/Controls.h"

namespace quorvel {

SynthEditor::SynthEditor(const PanelLayout& layout, const ParameterTable& parameters, ParameterStore& store,
                         ParameterEditing& editing, ui::WindowFactory* windows)
    : GuiEditor(kWidth, kHeight, parameters, store, editing, windows) {
    lineColour = ui::rgb(0, 0, 0);
    fillColour = ui::rgb(250, 250, 250);
    backgroundColour = layout.background;

    // Captions are bound to index 0, but their setValue ignores any value.
    addControl(std::make_unique<Caption>(0, 0, 110, 20, "OSC"), 0);
    addControl(std::make_unique<Caption>(110, 0, 100, 20, "FLT"), 0);
    addControl(std::make_unique<Caption>(210, 0, 110, 20, "AMP"), 0);
    addControl(std::make_unique<Caption>(0, 230, 320, 30, layout.title), 0);
    addColumn(PanelColumn::Oscillator, 10);
    addColumn(PanelColumn::Filter, 120);
    addColumn(PanelColumn::Amplifier, 220);
}

// Top to bottom, so controls are listed (and painted) in the order the eye reads them.
void SynthEditor::addColumn(PanelColumn column, int x) {
    std::vector<const ParameterRow*> rows;
    for (const ParameterRow& row : parameterTable())
        if (row.place.column == column) rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ParameterRow* a, const ParameterRow* b) { return a->place.y < b->place.y; });
    for (const ParameterRow* row : rows) addRow(x, *row);
}

void SynthEditor::addRow(int x, const ParameterRow& row) {
    if (row.place.toggleText != nullptr) {
        addControl(std::make_unique<Toggle>(x, row.place.y, 90, 20, row.place.toggleText), row.index);
        return;
    }
    addControl(std::make_unique<ParamLabel>(x, row.place.y, 60, 20), row.index);
    addControl(std::make_unique<ValueBox>(x + 60, row.place.y, 30, 20), row.index);
}

}  // namespace quorvel
