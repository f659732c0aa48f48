// The editor as an LV2 user interface: the same panel over a store of its own,
// embedded in the host's X11 window. Port values from the host reach the
// controls on the next idle; edits go back through the host's write function.
#pragma once

#include <lv2/ui/ui.h>

#include <cstdint>
#include <memory>

#include "editor/SynthEditor.h"
#include "instrument/Product.h"
#include "interfaces/ParameterEditing.h"
#include "params/ParameterStore.h"

namespace quorvel::lv2 {

class Lv2Ui final : private ParameterEditing {
public:
    // The panel open in the host's ui:parent window; null without one, or when
    // the window cannot be made. Told to ui:resize where the host offers it.
    static std::unique_ptr<Lv2Ui> open(const Product& product, LV2UI_Write_Function write, LV2UI_Controller controller,
                                       const LV2_Feature* const* features);
    Lv2Ui(const Lv2Ui&) = delete;
    Lv2Ui& operator=(const Lv2Ui&) = delete;

    // The X11 window, as the host embeds it.
    LV2UI_Widget widget() const { return editor.windowHandle(); }
    // Only a parameter port's float (format 0) is read; anything else is ignored.
    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
    // Reads the display connection and draws what changed; non-zero once the
    // host has destroyed the window.
    int idle();

private:
    Lv2Ui(const Product& product, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch);

    // A gesture is a grab (ui:touch, where the host offers it), port writes and a release.
    void beginEdit(int index) override;
    void setFromEditor(int index, float value) override;
    void endEdit(int index) override;

    ParameterStore store;
    SynthEditor editor;  // after the store, which it reads; its window closes with it
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
};

}  // namespace quorvel::lv2
