// The instrument panel: three captioned columns of parameter rows and a title
// bar. Each parameter's row and its place come from the product's table.
#pragma once

#include "editor/GuiEditor.h"

namespace quorvel {

struct PanelLayout {
    ui::Colour background;
    const char* title;
};

class SynthEditor : public GuiEditor {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 260;

    SynthEditor(const PanelLayout& layout, const ParameterTable& parameters, ParameterStore& store,
                ParameterEditing& editing, ui::WindowFactory* windows);

private:
    void addColumn(PanelColumn column, int x);
    void addRow(int x, const ParameterRow& row);
};

}  // namespace quorvel
