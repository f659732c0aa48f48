/*
 * Paints a control and forwards its edits. drawIfDirty fills the bounds (as an ellipse when oval
 * is set), lets the subclass draw on top, then clears dirty. The three edit calls pass paramIndex
 * to the owning editor's ParameterEditing and do nothing while no editor is attached.
 */
#include "editor/Control.h"

#include "editor/GuiEditor.h"

namespace quorvel {

void Control::drawIfDirty(ui::Canvas& canvas, ui::Colour lineColour, ui::Colour fillColour) {
    if (!dirty) return;
    if (oval)
        canvas.ellipse(bounds(), lineColour, fillColour);
    else
        canvas.fillRect(bounds(), fillColour);
    draw(canvas, lineColour, fillColour);
    dirty = false;
}

void Control::beginEdit() {
    if (editor != nullptr) editor->parameterEditing().beginEdit(paramIndex);
}

void Control::sendToPlugin(float newValue) {
    if (editor != nullptr) editor->parameterEditing().setFromEditor(paramIndex, newValue);
}

void Control::endEdit() {
    if (editor != nullptr) editor->parameterEditing().endEdit(paramIndex);
}

}  // namespace quorvel
