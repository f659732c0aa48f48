// The editor as the effect's dispatcher drives it. The effect base knows only
// this; the editor implements it.
#pragma once

#include "vst2/Vst2.h"

namespace quorvel {

class EditorBase {
public:
    EditorBase() = default;
    virtual ~EditorBase() = default;
    EditorBase(const EditorBase&) = delete;
    EditorBase& operator=(const EditorBase&) = delete;

    virtual bool getRect(vst2::ERect** rect) {
        *rect = nullptr;
        return false;
    }
    virtual bool open(void* parent) {
        parentWindow = parent;
        return false;
    }
    virtual void close() { parentWindow = nullptr; }
    virtual bool isOpen() { return parentWindow != nullptr; }
    // The host's idle tick, on its user-interface thread.
    virtual void idle() {}
    virtual bool keyDown(vst2::VstKeyCode& /*key*/) { return false; }
    virtual bool keyUp(vst2::VstKeyCode& /*key*/) { return false; }
    virtual bool wheel(float /*distance*/) { return false; }
    virtual bool setKnobMode(int /*mode*/) { return false; }

protected:
    void* parentWindow = nullptr;
};

}  // namespace quorvel
