// The window layer on Windows: a child window of class "KzGui" drawn with
// plain GDI calls.
#include <windows.h>

#include <cstring>

#include "ui/Window.h"

namespace quorvel::ui {

namespace {

// Every editor this library opens uses this one window class.
const char kClassName[] = "KzGui";

// RECT's fields run left, top, right, bottom, so the braces must follow that order and not Rect's.
RECT toRect(const Rect& rect) { return RECT{rect.left, rect.top, rect.right, rect.bottom}; }

class GdiCanvas : public Canvas {
public:
    explicit GdiCanvas(HDC dc) : dc(dc) {}

    void fillRect(const Rect& rect, Colour colour) override {
        const RECT area = toRect(rect);
        // Each call makes and deletes its own brush, so no GDI object outlives the call.
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &area, brush);
        DeleteObject(brush);
    }
    void frameRect(const Rect& rect, Colour colour) override {
        const RECT area = toRect(rect);
        HBRUSH brush = CreateSolidBrush(colour);
        FrameRect(dc, &area, brush);
        DeleteObject(brush);
    }
    void ellipse(const Rect& rect, Colour penColour, Colour brushColour) override {
        HPEN pen = CreatePen(PS_SOLID, 1, penColour);
        HBRUSH brush = CreateSolidBrush(brushColour);
        // The previous pen and brush are put back before deleting ours, since a GDI object must
        // not be deleted while it is selected into a device context.
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        Ellipse(dc, rect.left, rect.top, rect.right, rect.bottom);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
    void drawCenteredText(const char* text, const Rect& rect, Colour colour) override {
        RECT area = toRect(rect);
        const COLORREF oldColour = SetTextColor(dc, colour);
        // The text lies on a freshly filled rectangle; transparent keeps its colour.
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
        // DT_VCENTER takes effect only together with DT_SINGLELINE.
        DrawTextA(dc, text, static_cast<int>(std::strlen(text)), &area, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        SetTextColor(dc, oldColour);
        SetBkMode(dc, oldMode);
        SelectObject(dc, oldFont);
    }

private:
    HDC dc;
};

class Win32Window : public Window {
public:
    Win32Window(HINSTANCE module, HWND parent, int width, int height, WindowHandler& handler)
        : module(module), handler(handler) {
        // Registered without CS_GLOBALCLASS: the class belongs to this library
        // alone, so another library's editor of the same class name never runs
        // on our window procedure, nor ours on its.
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = module;
        windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
        windowClass.lpszClassName = kClassName;
        RegisterClassA(&windowClass);  // fails harmlessly when another editor of ours is open

        // A child placed at the parent's top-left corner, hidden until ShowWindow below.
        window =
            CreateWindowExA(0, kClassName, nullptr, WS_CHILD, 0, 0, width, height, parent, nullptr, module, nullptr);
        // A null window makes isCreated false, and the factory then discards this object.
        if (window == nullptr) return;
        // Until this point, messages sent during creation find no object and go to DefWindowProcA
        // through windowProc's null check.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(window, SW_SHOW);
    }

    ~Win32Window() override {
        if (window != nullptr) {
            // The pointer is cleared first, so messages sent while the window is destroyed never
            // reach an object being torn down.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
        // Unregistering fails while any other window of the class exists, so the class stays for
        // another open editor and the last one to close removes it.
        UnregisterClassA(kClassName, module);
    }

    bool isCreated() const { return window != nullptr; }

    void paint() override {
        PAINTSTRUCT ps;
        // BeginPaint validates the update region; without it, WM_PAINT would keep arriving.
        HDC dc = BeginPaint(window, &ps);
        GdiCanvas canvas(dc);
        handler.paint(canvas);
        EndPaint(window, &ps);
    }
    void drawDirty() override {
        // A plain device context draws immediately, outside any WM_PAINT.
        HDC dc = GetDC(window);
        GdiCanvas canvas(dc);
        handler.drawDirty(canvas);
        ReleaseDC(window, dc);
    }
    void captureMouse() override { SetCapture(window); }
    // ReleaseCapture frees the capture of the calling thread, whichever window holds it.
    void releaseMouse() override { ReleaseCapture(); }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
        return self->handleMessage(message, wParam, lParam);
    }

    // Whole notches from the wheel's delta. High-resolution wheels send parts
    // of a notch; they add up, and the sign gives the direction.
    int wheelSteps(int delta) {
        wheelRemainder += delta;
        // With WHEEL_DELTA 120, three deltas of 40 give 0, 0, then 1 step. Division truncates
        // toward zero, so -130 gives -1 step and keeps -10 for the next turn.
        const int steps = wheelRemainder / WHEEL_DELTA;
        wheelRemainder -= steps * WHEEL_DELTA;
        return steps;
    }

    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        // Through short, so positions left of or above the window stay negative while the mouse is
        // captured.
        const int x = static_cast<short>(LOWORD(lParam));
        const int y = static_cast<short>(HIWORD(lParam));
        switch (message) {
        case WM_PAINT:
            paint();
            return 0;
        case WM_MOUSEACTIVATE:
            // Taking focus on a click; the return value 0 (MA_ACTIVATE) lets the activation go
            // ahead.
            SetFocus(window);
            return 0;
        case WM_MOUSEMOVE:
            handler.mouseMove(x, y);
            drawDirty();
            return 0;
        case WM_LBUTTONDOWN:
            handler.buttonDown(x, y);
            drawDirty();
            return 0;
        case WM_LBUTTONUP:
            handler.buttonUp(x, y);
            drawDirty();
            return 0;
        case WM_MOUSEWHEEL: {
            POINT point{x, y};  // screen coordinates for this message
            ScreenToClient(window, &point);
            // The high word of wParam is the signed delta, positive for forward.
            const int steps = wheelSteps(static_cast<short>(HIWORD(wParam)));
            if (steps != 0) handler.wheel(point.x, point.y, steps);
            drawDirty();
            return 0;
        }
        default:
            // Messages not handled here get Windows' default handling.
            return DefWindowProcA(window, message, wParam, lParam);
        }
    }

    HINSTANCE module;
    WindowHandler& handler;
    HWND window = nullptr;
    int wheelRemainder = 0;
};

class Win32WindowFactory : public WindowFactory {
public:
    explicit Win32WindowFactory(HINSTANCE module) : module(module) {}

    std::unique_ptr<Window> create(void* parent, int width, int height, WindowHandler& handler) override {
        // The handle in parent is taken to be the host's HWND.
        auto window = std::make_unique<Win32Window>(module, static_cast<HWND>(parent), width, height, handler);
        if (!window->isCreated()) return nullptr;
        return window;
    }

private:
    HINSTANCE module;
};

}  // namespace

// A library has one module handle, so one factory serves all its instances.
WindowFactory* nativeWindowFactory(void* module) {
    // Built on the first call with that call's module; later calls' argument is ignored.
    static Win32WindowFactory factory(static_cast<HINSTANCE>(module));
    return &factory;
}

}  // namespace quorvel::ui
