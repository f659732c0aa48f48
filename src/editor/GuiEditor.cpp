/*
 * Runs a window made by the factory and routes its events to a list of controls. open creates the
 * window, loads every control from the store and paints. idle lets the window run, applies the
 * store's changes for the editor, and redraws only the dirty controls. Mouse events hit-test the
 * list in insertion order, so where two controls overlap the first added wins. A button press
 * captures the mouse for that control until the button goes up.
 */
#include "editor/GuiEditor.h"

#include <algorithm>

namespace quorvel {

GuiEditor::GuiEditor(int width, int height, const ParameterTable& parameters, ParameterStore& store,
                     ParameterEditing& editing, ui::WindowFactory* windows)
    : rect{0, 0, static_cast<std::int16_t>(height), static_cast<std::int16_t>(width)},
      clientRect{0, 0, width, height},
      parameters(parameters),
      store(store),
      editing(editing),
      windows(windows),
      width(width),
      height(height) {}

GuiEditor::~GuiEditor() {
    // Controls go first, and the raw hover and capture pointers are nulled, so nothing points into
    // freed controls while the window is torn down.
    controls.clear();
    hoverControl = capturedControl = nullptr;
    window.reset();
}

bool GuiEditor::getRect(EditorRect& where) {
    where = rect;
    return true;
}

bool GuiEditor::open(void* parent) {
    // Closing first makes a second open replace the old window; if creation fails, the editor
    // stays closed.
    close();
    if (windows == nullptr || parent == nullptr) return false;
    window = windows->create(parent, width, height, *this);
    if (window == nullptr) return false;
    parentWindow = parent;
    // refreshAll marks the store's pending changes as seen before reading it, so the next idle
    // does not apply them again.
    refreshAll();
    window->paint();
    return true;
}

void GuiEditor::close() {
    window.reset();
    parentWindow = nullptr;
}

void GuiEditor::idle() {
    if (window != nullptr) window->idle();
    // Values from the store reach controls with notify false, so they are shown but never sent
    // back to the plug-in.
    store.takeChanges(ParameterStore::Editor, [this](int index, float value) { parameterChanged(index, value); });
    // Nothing changed, nothing drawn: an idle editor costs the window system nothing.
    const bool anyDirty = std::any_of(controls.begin(), controls.end(),
                                      [](const std::unique_ptr<Control>& control) { return control->dirty; });
    if (window != nullptr && anyDirty) window->drawDirty();
}

void GuiEditor::addControl(std::unique_ptr<Control> control, int paramIndex) {
    control->paramIndex = paramIndex;
    control->editor = this;
    controls.push_back(std::move(control));
}

void GuiEditor::parameterChanged(int index, float value) {
    // Every control sharing the index follows, for example a name label and its value box;
    // captions bound to index 0 ignore the value.
    for (auto& control : controls)
        if (control->paramIndex == index) control->setValue(value, false);
}

void GuiEditor::refreshAll() {
    store.markSeen(ParameterStore::Editor);
    for (auto& control : controls) control->setValue(store.get(control->paramIndex), false);
}

Control* GuiEditor::controlAt(int x, int y) {
    for (auto& control : controls)
        if (control->contains(x, y)) return control.get();
    return nullptr;
}

void GuiEditor::paint(ui::Canvas& canvas) {
    canvas.fillRect(clientRect, backgroundColour);
    for (auto& control : controls) {
        // The background was just refilled over everything, so every control is forced dirty and
        // redrawn.
        control->dirty = true;
        control->drawIfDirty(canvas, lineColour, fillColour);
    }
}

void GuiEditor::drawDirty(ui::Canvas& canvas) {
    for (auto& control : controls) control->drawIfDirty(canvas, lineColour, fillColour);
}

void GuiEditor::mouseMove(int x, int y) {
    Control* hit = controlAt(x, y);
    // A captured control receives drags even when the pointer has left it.
    if (capturedControl != nullptr) capturedControl->mouseDrag(x, y);
    if (hoverControl != nullptr && hit != hoverControl) {
        // A different control under the pointer is entered at a later move.
        hoverControl->mouseLeave(x, y);
        hoverControl = nullptr;
    } else if (hit != nullptr && hit != hoverControl && (capturedControl == nullptr || capturedControl == hit)) {
        hit->mouseEnter(x, y);
        hoverControl = hit;
    }
}

void GuiEditor::buttonDown(int x, int y) {
    Control* hit = controlAt(x, y);
    if (hit == nullptr) return;
    hit->mouseDown(0, x, y);
    capturedControl = hit;
    window->captureMouse();
}

void GuiEditor::buttonUp(int x, int y) {
    Control* hit = controlAt(x, y);
    // mouseUp reaches the control under the pointer only if that control holds the capture or
    // nothing does. mouseRelease goes to the captured control wherever the pointer is.
    if (hit != nullptr && (capturedControl == nullptr || capturedControl == hit)) hit->mouseUp(0, x, y);
    if (capturedControl != nullptr) {
        capturedControl->mouseRelease(x, y);
        capturedControl = nullptr;
        window->releaseMouse();
    }
}

void GuiEditor::wheel(int x, int y, int steps) {
    if (Control* hit = controlAt(x, y)) hit->wheel(steps);
}

}  // namespace quorvel
