/*
 * Bridges the shared synth editor to an LV2 UI host. open checks the host's features, builds the
 * object and embeds the editor's window in the host's parent. portEvent moves host port values
 * into the store, and the editor's gesture callbacks go back out as touch notifications and port
 * writes. Port numbers and store indices differ by kFirstParameter in both directions. idle drives
 * the editor and reports when its window is gone.
 */
#include "formats/lv2/Lv2Ui.h"

#include <cstring>

#include "formats/lv2/Lv2Features.h"
#include "formats/lv2/Lv2Identity.h"

namespace quorvel::lv2 {

// The editor is handed *this as its editing target, so every edit it makes arrives in beginEdit,
// setFromEditor and endEdit below.
Lv2Ui::Lv2Ui(const Product& product, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch)
    : store(product.parameters),
      editor(product.panel, product.parameters, store, *this, ui::nativeWindowFactory(nullptr)),
      write(write),
      controller(controller),
      touch(touch) {}

std::unique_ptr<Lv2Ui> Lv2Ui::open(const Product& product, LV2UI_Write_Function write, LV2UI_Controller controller,
                                   const LV2_Feature* const* features) {
    void* parent = featureData(features, LV2_UI__parent);
    // A missing write function also yields null, since every edit is sent through it.
    if (parent == nullptr || write == nullptr) return nullptr;
    // Touch is optional; when it is absent, beginEdit and endEdit do nothing.
    const auto* touch = static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch));
    std::unique_ptr<Lv2Ui> ui(new Lv2Ui(product, write, controller, touch));
    // On failure the unique_ptr frees the half-built UI before null is returned.
    if (!ui->editor.open(parent)) return nullptr;
    // The size reported is the editor's fixed kWidth by kHeight.
    if (const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize)))
        if (resize->ui_resize != nullptr) resize->ui_resize(resize->handle, SynthEditor::kWidth, SynthEditor::kHeight);
    return ui;
}

void Lv2Ui::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
    // Ports before kFirstParameter carry no parameter; for a later port the store index is port
    // minus kFirstParameter.
    if (format != 0 || size != sizeof(float) || buffer == nullptr || port < kFirstParameter) return;
    float value;
    // memcpy reads the float without relying on the buffer's alignment.
    std::memcpy(&value, buffer, sizeof value);
    // The store ignores an index past the table and a value that is not finite.
    store.set(static_cast<int>(port - kFirstParameter), value);
}

int Lv2Ui::idle() {
    editor.idle();
    // A non-zero return from the LV2 idle interface tells the host to close the UI.
    return editor.windowExists() ? 0 : 1;
}

void Lv2Ui::beginEdit(int index) {
    if (touch != nullptr && touch->touch != nullptr) touch->touch(touch->handle, kFirstParameter + index, true);
}

// The host hears the value as the store keeps it: clamped into 0..1.
void Lv2Ui::setFromEditor(int index, float value) {
    // The value goes through the store first, so an editor value of 1.3 reaches the host as 1.0;
    // format 0 is the plain float protocol.
    store.set(index, value);
    const float stored = store.get(index);
    write(controller, kFirstParameter + static_cast<std::uint32_t>(index), sizeof stored, 0, &stored);
}

void Lv2Ui::endEdit(int index) {
    if (touch != nullptr && touch->touch != nullptr) touch->touch(touch->handle, kFirstParameter + index, false);
}

}  // namespace quorvel::lv2
