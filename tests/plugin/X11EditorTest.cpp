// The editors on Linux in real X11 windows: a host window, pointer events from
// the XTest extension, events through idle ticks and through the published
// event procedure, the window's lifecycle, and a picture of each panel.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/RecordingHost.h"
#include "support/X11Display.h"

using namespace vst2;
using testhost::Instance;
using testhost::RecordingHost;
using vst2::PluginLibrary;

namespace {

// Counts the entries in /proc/self/fd. The total includes "." and ".." and the descriptor opendir
// holds, so only a difference between two counts means anything.
int openFileDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// One run per product name from the instantiation. The members are built in declaration order
// (display, parent, library, host, instance), and instance needs library and host built before it.
class X11Editor : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // A failed ASSERT here stops the test, but TearDown still runs, which is why it checks for
        // a null display.
        ASSERT_NE(display, nullptr) << "no X display: the editor tests need DISPLAY (scripts/test.sh starts Xvfb)";
        ASSERT_TRUE(library.isLoaded()) << library.error();
        ASSERT_NE(instance.record(), nullptr);
        parent = x11test::createHostWindow(display);
    }
    void TearDown() override {
        if (display == nullptr) return;
        // parent stays 0 when SetUp stopped before creating it.
        if (parent != 0) XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    std::vector<::Window> children() { return x11test::childrenOf(display, parent); }
    ::Window openEditor() {
        // effEditOpen answers 1 when the editor opened inside parent. XSync makes the server
        // handle this connection's requests before the tree is read.
        EXPECT_EQ(instance.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
        XSync(display, False);
        const std::vector<::Window> editors = children();
        // The editor must be the host window's only child. 0 is returned when there is none, so
        // callers can ASSERT on it.
        EXPECT_EQ(editors.size(), 1u);
        // These ticks let the editor handle its first events before the test goes on.
        idleFor(100);
        return editors.empty() ? 0 : editors[0];
    }
    // Idle ticks, as a host sends them, for about ms milliseconds.
    void idleFor(int ms) {
        // The number of ticks is ms / 10, so idleFor(50) sends 5 ticks and anything under 10 sends
        // none.
        for (int i = 0; i < ms / 10; ++i) {
            instance.dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void pointerTo(::Window editor, int x, int y) { x11test::pointerTo(display, editor, x, y); }
    void button(unsigned number, bool down) { x11test::button(display, number, down); }
    // Reads straight through the AEffect record, as a host would, without going through dispatch.
    float parameter(VstInt32 index) { return instance.record()->getParameter(instance.record(), index); }

    // connect retries and may still return null, which SetUp asserts against.
    Display* display = x11test::connect();
    ::Window parent = 0;
    PluginLibrary library{testhost::pluginFile(GetParam())};
    RecordingHost host;
    Instance instance{library, host};
};

TEST_P(X11Editor, DragWithThePointerSetsTheParameterAndTellsTheHost) {
    EXPECT_EQ(instance.record()->flags, 0x131);
    const ::Window editor = openEditor();
    ASSERT_NE(editor, 0u);
    // The editor's size must match the 320x260 that pictures are taken at.
    XWindowAttributes attributes;
    XGetWindowAttributes(display, editor, &attributes);
    EXPECT_EQ(attributes.width, 320);
    EXPECT_EQ(attributes.height, 260);

    pointerTo(editor, 85, 40);  // the "Detune" box
    button(1, true);
    // XTest events reach the editor only while idle ticks run, so each step is followed by some.
    idleFor(50);
    pointerTo(editor, 85, 20);
    idleFor(50);
    pointerTo(editor, 85, 300);  // outside the window: the drag goes on to the bottom
    idleFor(50);
    button(1, false);
    idleFor(50);
    // Dragging past the bottom of the window takes parameter 0 to its lowest value.
    EXPECT_FLOAT_EQ(parameter(0), 0.0f);
    // Each change during the drag is reported to the host. The first comes from the move up to y
    // 20.
    const auto automations = host.callsOf(audioMasterAutomate);
    ASSERT_GE(automations.size(), 2u);
    EXPECT_EQ(automations[0].index, 0);
    EXPECT_FLOAT_EQ(automations[0].opt, 0.95f);

    // The row that edits parameter 16 sits at a different height in the two products.
    const int harshY = std::string(GetParam()) == "QuorvelMono" ? 70 : 100;
    const float harsh = parameter(16);
    pointerTo(editor, 85, harshY);
    // X11 reports the wheel as buttons 4 (up) and 5 (down). One step up adds 0.01 and one step
    // down takes it back.
    button(4, true);
    button(4, false);
    idleFor(50);
    EXPECT_FLOAT_EQ(parameter(16), harsh + 0.01f);
    button(5, true);
    button(5, false);
    idleFor(50);
    EXPECT_FLOAT_EQ(parameter(16), harsh);

    // Only when this variable is set: parameter 0 is set to 0.85, the editor is reopened so it
    // draws afresh, and its picture is written as NAME-PRODUCT.ppm.
    if (const char* fileName = std::getenv("QUORVEL_EDITOR_CAPTURE")) {
        instance.record()->setParameter(instance.record(), 0, 0.85f);
        instance.dispatch(effEditClose);
        const ::Window fresh = openEditor();
        const x11test::Picture picture = x11test::takePicture(display, fresh, 320, 260);
        ASSERT_FALSE(picture.pixels.empty());
        x11test::writePicture(picture, std::string(fileName) + "-" + GetParam() + ".ppm");
    }
    instance.dispatch(effEditClose);
    XSync(display, False);
    // Closing the editor must remove its child from the host window.
    EXPECT_TRUE(children().empty());
}

TEST_P(X11Editor, HostsThatDeliverEventsThemselvesReachThePublishedProcedure) {
    const ::Window editor = openEditor();
    ASSERT_NE(editor, 0u);
    // The editor publishes the address of its event procedure in this property on its window, for
    // hosts that read X events themselves.
    const Atom atom = XInternAtom(display, "_XEventProc", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    ASSERT_EQ(
        XGetWindowProperty(display, editor, atom, 0, 2, False, AnyPropertyType, &type, &format, &items, &after, &data),
        Success);
    ASSERT_NE(data, nullptr);
    // The property must hold exactly one pointer in 32-bit items, which is 2 items on a 64-bit
    // build.
    ASSERT_EQ(items * 4, sizeof(void*));
    // 32-bit words, low word first, as Xlib hands them back in longs.
    std::uint64_t address = 0;
    for (unsigned long i = 0; i < items; ++i)
        address |= (static_cast<std::uint64_t>(reinterpret_cast<unsigned long*>(data)[i]) & 0xFFFFFFFFu) << (32 * i);
    XFree(data);
    void (*procedure)(XEvent*) = nullptr;
    std::memcpy(&procedure, &address, sizeof procedure);
    ASSERT_NE(procedure, nullptr);

    XEvent event{};
    // Every X event structure starts with the same fields, so the window set once here stays valid
    // for the button and motion views of the union.
    event.xany.window = editor;
    event.type = ButtonPress;
    event.xbutton.button = Button1;
    event.xbutton.x = 85;
    event.xbutton.y = 40;
    // The procedure handles each event as it is called, so this drag needs no idle ticks: 10
    // pixels up from the Detune box leaves parameter 0 at 0.9.
    procedure(&event);
    event.type = MotionNotify;
    event.xmotion.x = 85;
    event.xmotion.y = 30;
    procedure(&event);
    event.type = ButtonRelease;
    event.xbutton.y = 30;
    procedure(&event);
    EXPECT_FLOAT_EQ(parameter(0), 0.9f);
    instance.dispatch(effEditClose);
}

TEST_P(X11Editor, HundredOpenCloseCyclesLeaveNothingBehind) {
    // A first open and close before the count, so whatever the first open sets up and keeps is
    // already in the baseline.
    openEditor();
    instance.dispatch(effEditClose);
    const int descriptors = openFileDescriptors();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(instance.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
        // Ticks at i = 0, 10, ..., 90 mix cycles that idled with cycles that never did.
        if (i % 10 == 0) instance.dispatch(effEditIdle);
        instance.dispatch(effEditClose);
    }
    XSync(display, False);
    EXPECT_TRUE(children().empty());
    // An equal count means no cycle kept a descriptor.
    EXPECT_EQ(openFileDescriptors(), descriptors);
}

TEST_P(X11Editor, NoIdleNoHangAndClosingThePluginClosesTheWindow) {
    const ::Window editor = openEditor();
    // This press and drag are queued but never handled, and nothing may wait on them.
    pointerTo(editor, 85, 40);
    button(1, true);
    pointerTo(editor, 85, 10);
    button(1, false);  // never read: the host sends no idle ticks
    std::vector<float> left(512), right(512);
    // A note-on for note 60 at velocity 100 must still sound with the editor open.
    instance.sendMidi({{0, 0x90, 60, 100}});
    instance.render(left.data(), right.data(), 512);
    EXPECT_NE(left[511], 0.0f);
    EXPECT_EQ(instance.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x7fffff01)), 0);  // no such window
    // Closing the plug-in without effEditClose must still take the editor's window away.
    instance.close();
    XSync(display, False);
    EXPECT_TRUE(children().empty());
}

int hostErrors = 0;
// The test sets this handler for the whole process. Returning 0 lets the process go on where
// Xlib's default handler would end it.
int countHostError(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

// Hosts destroy their window before effEditClose when a project closes. The
// plug-in's requests on its dead window must neither end the process (the
// default handler's way) nor reach the host's own handler, which must still
// get the host's errors.
TEST_P(X11Editor, AHostWindowDestroyedBeforeCloseEndsNothing) {
    struct Order {
        bool idleBefore, idleAfter;
    };
    // All four combinations: idle before the host window dies, after it, both, or neither.
    for (const Order order : {Order{false, false}, Order{true, false}, Order{false, true}, Order{true, true}}) {
        hostErrors = 0;
        // The handler is installed before the editor opens, so any error from the plug-in's
        // requests would be counted.
        XErrorHandler previous = XSetErrorHandler(countHostError);
        openEditor();
        instance.record()->setParameter(instance.record(), 0, 0.2f);  // something to draw at the next idle
        if (order.idleBefore) idleFor(30);
        // Destroying the host window also destroys the editor's child window inside it.
        XDestroyWindow(display, parent);
        XSync(display, False);
        if (order.idleAfter) {
            instance.record()->setParameter(instance.record(), 0, 0.4f);
            idleFor(30);
        }
        instance.dispatch(effEditClose);
        EXPECT_EQ(hostErrors, 0) << order.idleBefore << order.idleAfter;
        // The window is already gone, so this request fails with exactly one error, on the test's
        // own connection.
        XDestroyWindow(display, parent);  // the host's own mistake reaches the host's handler
        XSync(display, False);
        EXPECT_EQ(hostErrors, 1) << order.idleBefore << order.idleAfter;
        XSetErrorHandler(previous);
        // The earlier handler is restored and a new host window is made for the next order.
        parent = x11test::createHostWindow(display);
    }
    instance.close();
}

TEST_P(X11Editor, WithoutADisplayTheEditorDoesNotOpenAndSoundGoesOn) {
    const std::string saved = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    // With DISPLAY unset there is no server to reach, so the open must answer 0 and create no
    // window.
    EXPECT_EQ(instance.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 0);
    setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_TRUE(children().empty());
    std::vector<float> left(512), right(512);
    instance.sendMidi({{0, 0x90, 60, 100}});
    instance.render(left.data(), right.data(), 512);
    // Audio must keep rendering even though the editor failed to open.
    EXPECT_NE(left[511], 0.0f);
}

// Every test runs once for each product.
INSTANTIATE_TEST_SUITE_P(Instruments, X11Editor, ::testing::Values("QuorvelMono", "QuorvelPoly"));

}  // namespace
