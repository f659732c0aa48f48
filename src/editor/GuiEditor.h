// The editor window: a fixed list of controls, painting, hit testing and
// mouse routing with capture. Controls write through ParameterEditing and
// follow the parameter store when the host gives the editor idle time.
#pragma once

#include <memory>
#include <vector>

#include "editor/Control.h"
#include "interfaces/EditorBase.h"
#include "interfaces/ParameterEditing.h"
#include "params/ParameterStore.h"
#include "ui/Window.h"

namespace quorvel {

class GuiEditor : public EditorBase, private ui::WindowHandler {
public:
    GuiEditor(int width, int height, const ParameterTable& parameters, ParameterStore& store, ParameterEditing& editing,
              ui::WindowFactory* windows);
    ~GuiEditor() override;

    bool getRect(EditorRect& rect) override;
    // Opening again while open moves the editor into the new parent.
    bool open(void* parent) override;
    void close() override;
    // Takes the values changed since the last idle and draws what they changed.
    void idle() override;
    // The host's wheel stays reachable beside the window's, which the editor overrides.
    using EditorBase::wheel;

    // The open window's system handle; null while closed.
    void* windowHandle() const { return window != nullptr ? window->nativeHandle() : nullptr; }
    // Open, and not destroyed by the host since.
    bool windowExists() const { return window != nullptr && window->exists(); }
    // The open window's event descriptor (see ui::Window); -1 while closed.
    int windowEventDescriptor() const { return window != nullptr ? window->eventDescriptor() : -1; }

    void addControl(std::unique_ptr<Control> control, int paramIndex);
    // Every control takes its parameter's value from the store.
    void refreshAll();

    // A parameter's name from the table; empty for an index outside it.
    const char* parameterName(int index) const { return parameters.contains(index) ? parameters[index].name : ""; }
    ParameterEditing& parameterEditing() { return editing; }
    const ParameterTable& parameterTable() const { return parameters; }

    int controlCount() const { return static_cast<int>(controls.size()); }
    Control& control(int position) { return *controls[static_cast<std::size_t>(position)]; }
    Control* controlAt(int x, int y);

protected:
    ui::Colour lineColour = ui::rgb(0, 0, 0);
    ui::Colour fillColour = ui::rgb(250, 250, 250);
    ui::Colour backgroundColour = ui::rgb(150, 150, 150);

private:
    void parameterChanged(int index, float value);
    void paint(ui::Canvas& canvas) override;
    void drawDirty(ui::Canvas& canvas) override;
    void mouseMove(int x, int y) override;
    void buttonDown(int x, int y) override;
    void buttonUp(int x, int y) override;
    void wheel(int x, int y, int steps) override;

    EditorRect rect;
    ui::Rect clientRect;
    const ParameterTable& parameters;
    ParameterStore& store;
    ParameterEditing& editing;
    ui::WindowFactory* windows;
    std::unique_ptr<ui::Window> window;
    int width, height;
    std::vector<std::unique_ptr<Control>> controls;
    Control* hoverControl = nullptr;
    Control* capturedControl = nullptr;
};

}  // namespace quorvel
