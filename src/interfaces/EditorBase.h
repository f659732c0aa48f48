// The editor as a plug-in format drives it. A format's adapter knows only
// this; the editor implements it. The types are the editor's own, so a format
// converts to and from its records at its boundary.
#pragma once

#include <cstdint>

namespace quorvel {

// Pixels, with the four edges in the order the window's size is asked for.
struct EditorRect {
    std::int16_t top, left, bottom, right;
};

struct EditorKey {
    std::int32_t character;
    unsigned char virtualKey;
    unsigned char modifiers;
};

class EditorBase {
public:
    EditorBase() = default;
    virtual ~EditorBase() = default;
    EditorBase(const EditorBase&) = delete;
    EditorBase& operator=(const EditorBase&) = delete;

    virtual bool getRect(EditorRect& /*rect*/) { return false; }
    virtual bool open(void* parent) {
        parentWindow = parent;
        return false;
    }
    virtual void close() { parentWindow = nullptr; }
    virtual bool isOpen() { return parentWindow != nullptr; }
    // The host's idle tick, on its user-interface thread.
    virtual void idle() {}
    virtual bool keyDown(const EditorKey& /*key*/) { return false; }
    virtual bool keyUp(const EditorKey& /*key*/) { return false; }
    virtual bool wheel(float /*distance*/) { return false; }
    virtual bool setKnobMode(int /*mode*/) { return false; }

protected:
    void* parentWindow = nullptr;
};

}  // namespace quorvel
