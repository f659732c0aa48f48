// The editors in real windows under a Windows window manager: a host window,
// real mouse messages to the editor's child window, automation reaching the
// host, the window's lifecycle, and a picture of each panel.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/RecordingHost.h"

using namespace vst2;
using testhost::Instance;
using testhost::RecordingHost;
using vst2::PluginLibrary;

namespace {

// The host window needs no behaviour of its own: default handling for every message.
LRESULT CALLBACK parentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A plain top-level window standing for the host's editor frame.
class HostWindow {
public:
    // RegisterClassA's result is unchecked, so a later HostWindow in the same process still
    // creates its window from the class registered first.
    HostWindow() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = parentProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "QuorvelTestHost";
        RegisterClassA(&windowClass);
        // 400 × 340, larger than the 320 × 260 editor it holds.
        hwnd = CreateWindowExA(0, "QuorvelTestHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 340, nullptr,
                               nullptr, windowClass.hInstance, nullptr);
    }
    // Destroying the top-level window also destroys any child editor windows still inside it.
    ~HostWindow() { DestroyWindow(hwnd); }
    HWND hwnd;
};

// Dispatches every queued message without waiting, so window creation and painting are done before
// the test looks.
void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Walks the direct children of parent only and keeps those whose class name is KzGui.
std::vector<HWND> editorWindows(HWND parent) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = {};
        GetClassNameA(child, name, sizeof name);
        if (std::string(name) == "KzGui") found.push_back(child);
    }
    return found;
}

LPARAM point(int x, int y) { return MAKELPARAM(x, y); }

// SendMessageA delivers synchronously, so the editor has handled both messages before click
// returns.
void click(HWND window, int x, int y) {
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, point(x, y));
    SendMessageA(window, WM_LBUTTONUP, 0, point(x, y));
}

// Down, a single move to toY, then up: one drag is one movement of toY - fromY pixels.
void drag(HWND window, int x, int fromY, int toY) {
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, point(x, fromY));
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, point(x, toY));
    SendMessageA(window, WM_LBUTTONUP, 0, point(x, toY));
}

// WM_MOUSEWHEEL carries screen coordinates in lParam and the signed delta in the high word of
// wParam, so the client point is converted first.
void turnWheel(HWND window, int x, int y, short delta) {
    POINT screen{x, y};
    ClientToScreen(window, &screen);
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), point(screen.x, screen.y));
}

// Writes the window's pixels as a 24-bit BMP; the build turns it into a PNG.
void capture(HWND window, const std::string& fileName) {
    RECT area;
    GetClientRect(window, &area);
    // The client rectangle starts at 0, 0, so right and bottom are the width and height.
    const int width = area.right, height = area.bottom;
    HDC windowDc = GetDC(window);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height gives a bottom-up DIB, the row order a BMP file stores.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memoryDc, bitmap);
    BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    // Finishes pending GDI drawing so bits holds the copied pixels before they are written.
    GdiFlush();
    // Each row is padded to a multiple of 4 bytes: width 320 gives 960 bytes, width 321 gives 963
    // rounded up to 964.
    const DWORD rowBytes = ((width * 3 + 3) / 4) * 4;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // At 24 bits there is no colour table, so the pixels follow the two headers directly.
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + rowBytes * height;
    // If the file cannot be opened nothing is written, and the GDI objects are still freed below.
    if (FILE* out = std::fopen(fileName.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        std::fwrite(bits, rowBytes, height, out);
        std::fclose(out);
    }
    // The old bitmap is selected back first, as a bitmap still selected into a DC cannot be
    // deleted.
    SelectObject(memoryDc, old);
    DeleteObject(bitmap);
    DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);
}

// Members are destroyed in reverse order: the instance before the library, and the host window
// last.
class WindowsEditor : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.isLoaded()) << library.error();
        ASSERT_NE(instance.record(), nullptr);
        ASSERT_NE(parent.hwnd, nullptr);
    }
    // Opens the editor inside the host window, pumps messages so it exists, expects exactly one
    // KzGui child and returns null if none was found.
    HWND openEditor() {
        EXPECT_EQ(instance.dispatch(effEditOpen, 0, 0, parent.hwnd), 1);
        pumpMessages();
        const std::vector<HWND> editors = editorWindows(parent.hwnd);
        EXPECT_EQ(editors.size(), 1u);
        return editors.empty() ? nullptr : editors[0];
    }
    float parameter(VstInt32 index) { return instance.record()->getParameter(instance.record(), index); }

    HostWindow parent;
    PluginLibrary library{testhost::pluginFile(GetParam())};
    RecordingHost host;
    Instance instance{library, host};
};

// With an editor the flags read 0x131: the 0x130 ProductTest checks with the editor bit masked
// out, plus that bit.
TEST_P(WindowsEditor, DragInTheWindowSetsTheParameterAndTellsTheHost) {
    ERect* rect = nullptr;
    EXPECT_EQ(instance.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 320);
    EXPECT_EQ(rect->bottom, 260);
    EXPECT_EQ(instance.record()->flags, 0x131);

    HWND editor = openEditor();
    ASSERT_NE(editor, nullptr);
    RECT client;
    GetClientRect(editor, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 260);

    // Twenty pixels up takes parameter 0 from its 0.85 default to 0.95, 0.005 per pixel, with
    // exactly one automation sent to the host.
    drag(editor, 85, 40, 20);  // "Detune" box, 20 pixels up
    EXPECT_FLOAT_EQ(parameter(0), 0.95f);
    const auto automations = host.callsOf(audioMasterAutomate);
    ASSERT_EQ(automations.size(), 1u);
    EXPECT_EQ(automations[0].index, 0);
    EXPECT_FLOAT_EQ(automations[0].opt, 0.95f);

    // Only QuorvelMono: the click sets parameter 5 to 1, which is then put back to 0.
    if (std::string(GetParam()) == "QuorvelMono") {
        click(editor, 50, 100);  // the "Retrigger" box
        EXPECT_EQ(parameter(5), 1.0f);
        instance.record()->setParameter(instance.record(), 5, 0.0f);
    }

    // With QUORVEL_EDITOR_CAPTURE set, Detune goes back to its default and the panel is repainted
    // before capture; the file name gains the product name and .bmp.
    const char* fileName = std::getenv("QUORVEL_EDITOR_CAPTURE");
    if (fileName != nullptr) {
        instance.record()->setParameter(instance.record(), 0, 0.85f);
        InvalidateRect(editor, nullptr, FALSE);
        UpdateWindow(editor);
        pumpMessages();
        capture(editor, std::string(fileName) + "-" + GetParam() + ".bmp");
    }
    // Closing must remove the editor's child window from the host window.
    instance.dispatch(effEditClose);
    EXPECT_TRUE(editorWindows(parent.hwnd).empty());
}

// Each 120 of delta moves parameter 16 by 0.01: +120 gives +0.01, +240 gives +0.03, a lone +60
// nothing, a second +60 +0.04, and -120 back to +0.03; the four changes give four automations, the
// 240 turn counting once.
TEST_P(WindowsEditor, WheelFollowsTheSignOfTheDeltaAndAddsUpPartialNotches) {
    HWND editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // The "Harsh" box: y 60 in QuorvelMono, y 90 in QuorvelPoly.
    const int y = std::string(GetParam()) == "QuorvelMono" ? 70 : 100;
    const float start = parameter(16);
    turnWheel(editor, 85, y, 120);
    EXPECT_FLOAT_EQ(parameter(16), start + 0.01f);
    turnWheel(editor, 85, y, 240);
    EXPECT_FLOAT_EQ(parameter(16), start + 0.03f);
    turnWheel(editor, 85, y, 60);
    EXPECT_FLOAT_EQ(parameter(16), start + 0.03f);
    turnWheel(editor, 85, y, 60);
    EXPECT_FLOAT_EQ(parameter(16), start + 0.04f);
    turnWheel(editor, 85, y, -120);
    EXPECT_FLOAT_EQ(parameter(16), start + 0.03f);
    EXPECT_EQ(host.callsOf(audioMasterAutomate).size(), 4u);
}

// Closing before any open answers 0; a second open leaves no stray window, either the first is
// gone or the same window comes back; two closes leave none; and closing the instance destroys an
// open editor's window.
TEST_P(WindowsEditor, OpeningTwiceClosingTwiceAndDestroyingWhileOpenLeaveNoWindow) {
    EXPECT_EQ(instance.dispatch(effEditClose), 0);
    HWND first = openEditor();
    HWND second = openEditor();
    EXPECT_FALSE(IsWindow(first) && first != second);
    instance.dispatch(effEditClose);
    instance.dispatch(effEditClose);
    EXPECT_TRUE(editorWindows(parent.hwnd).empty());
    HWND open = openEditor();
    EXPECT_TRUE(IsWindow(open));
    instance.close();
    EXPECT_FALSE(IsWindow(open));
    EXPECT_TRUE(editorWindows(parent.hwnd).empty());
}

INSTANTIATE_TEST_SUITE_P(Instruments, WindowsEditor, ::testing::Values("QuorvelMono", "QuorvelPoly"));

// Both libraries' editors open in one host window; unloading QuorvelMono must leave QuorvelPoly's
// editor working, through a drag and a repaint.
TEST(WindowsEditors, EachLibraryKeepsItsOwnWindowClass) {
    HostWindow parent;
    RecordingHost host;
    auto mono = std::make_unique<PluginLibrary>(testhost::pluginFile("QuorvelMono"));
    PluginLibrary poly(testhost::pluginFile("QuorvelPoly"));
    ASSERT_TRUE(mono->isLoaded() && poly.isLoaded());
    auto monoInstance = std::make_unique<Instance>(*mono, host);
    Instance polyInstance(poly, host);
    ASSERT_EQ(monoInstance->dispatch(effEditOpen, 0, 0, parent.hwnd), 1);
    ASSERT_EQ(polyInstance.dispatch(effEditOpen, 0, 0, parent.hwnd), 1);
    pumpMessages();
    const std::vector<HWND> editors = editorWindows(parent.hwnd);
    ASSERT_EQ(editors.size(), 2u);

    // Unload QuorvelMono while QuorvelPoly's editor stays open and in use.
    monoInstance.reset();
    // The library is freed only after its instance is gone.
    mono.reset();
    HWND polyEditor = editorWindows(parent.hwnd).at(0);
    drag(polyEditor, 85, 70, 50);  // "Mid Cut" box
    InvalidateRect(polyEditor, nullptr, FALSE);
    UpdateWindow(polyEditor);
    pumpMessages();
    // Parameter 5 at 0.1 after the drag and repaint shows QuorvelPoly's editor still handles input
    // with the other library unloaded.
    EXPECT_FLOAT_EQ(polyInstance.record()->getParameter(polyInstance.record(), 5), 0.1f);
    polyInstance.dispatch(effEditClose);
}

}  // namespace
