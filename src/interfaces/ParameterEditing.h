// How the editor changes parameters: one gesture is a begin, any number of
// sets and an end. The instrument implements it; the editor knows only this.
#pragma once

namespace quorvel {

class ParameterEditing {
public:
    virtual void beginEdit(int index) = 0;
    virtual void setFromEditor(int index, float value) = 0;
    virtual void endEdit(int index) = 0;

protected:
    ~ParameterEditing() = default;
};

}  // namespace quorvel
