// The LV2 user interface of each product in a real X11 window, driven by a
// host of our own: it embeds in the parent it is given, draws the same panel
// as the VST 2 editor, writes ports on a drag, follows the host's port events
// on idle, and leaves nothing behind.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lv2ui/Lv2UiHost.h"
#include "support/RecordingHost.h"
#include "support/Vst2EditorPicture.h"
#include "support/X11Display.h"

using lv2uitest::Offer;
using lv2uitest::UiInstance;
using lv2uitest::UiLibrary;
using x11test::Picture;

namespace {

// Parameter index i is at port 3 + i; below that are the fixed ports, MIDI at 0 and audio from 1.
constexpr std::uint32_t kFirstParameterPort = 3;
// The size the panel must open at and report through resize; pictures are taken over this area.
constexpr int kWidth = 320, kHeight = 260;

// Parameter values by index, as a host sets them.
using Values = std::vector<std::pair<int, float>>;

// The parameter is the product name, used for the library path and the plugin URI.
class Lv2UiWindow : public ::testing::TestWithParam<const char*> {
protected:
    // Without a display or descriptor 0 the test stops here, before any parent window is made.
    void SetUp() override {
        ASSERT_NE(display, nullptr) << "no X display: the user-interface tests need DISPLAY (run under xvfb-run)";
        ASSERT_NE(library.descriptor(0), nullptr) << library.error();
        parent = x11test::createHostWindow(display);
    }
    // parent is 0 when a test has already destroyed it.
    void TearDown() override {
        if (display == nullptr) return;
        if (parent != 0) XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    std::string product() const { return GetParam(); }
    // Must match the URI the library serves; the descriptor's own URI is this plus ":ui".
    std::string pluginUri() const { return "urn:quorvel:" + product(); }
    const LV2UI_Descriptor& descriptor() const { return *library.descriptor(0); }
    std::vector<::Window> children() { return x11test::childrenOf(display, parent); }

    // This fixture's parent window, with touch and resize left on.
    Offer offer() const {
        Offer offered;
        offered.parent = parent;
        return offered;
    }
    // Idle calls, as a host makes them, for about ms milliseconds.
    static void idleFor(UiInstance& ui, int ms) {
        // Ten-millisecond steps: 100 gives ten idle calls, anything under 10 gives none.
        for (int i = 0; i < ms / 10; ++i) {
            ui.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Idling first lets pending port events be drawn before the capture.
    Picture pictureOf(UiInstance& ui) {
        idleFor(ui, 100);
        return x11test::takePicture(display, ui.widget(), kWidth, kHeight);
    }

    // The reference: the same product's VST 2 editor with the same parameter values set.
    Picture vst2Picture(const Values& values) { return x11test::vst2EditorPicture(display, product(), values); }

    // Members initialise in order: display, parent, then the UI library from the bundle beside the
    // executable.
    Display* display = x11test::connect();
    ::Window parent = 0;
    UiLibrary library{vst2::besideExecutable(product() + ".lv2/" + product() + "_ui.so")};
};

TEST_P(Lv2UiWindow, OneDescriptorWithTheIdleInterface) {
    EXPECT_EQ(std::string(descriptor().URI), pluginUri() + ":ui");
    // Index 1 must be null: the library serves exactly one UI.
    EXPECT_EQ(library.descriptor(1), nullptr);
    ASSERT_NE(descriptor().extension_data, nullptr);
    EXPECT_NE(descriptor().extension_data(LV2_UI__idleInterface), nullptr);
    // Resize is offered only as a host feature, never as this UI's extension data.
    EXPECT_EQ(descriptor().extension_data(LV2_UI__resize), nullptr);
}

TEST_P(Lv2UiWindow, RefusesWithoutAParentWindowOrForAnotherPlugin) {
    struct Case {
        const char* what;
        std::string plugin;
        unsigned long parentWindow;
    };
    // Each case changes one thing from a working offer: no parent, a nonzero id naming no window,
    // or a foreign plugin URI.
    const Case cases[] = {
        {"no ui:parent", pluginUri(), 0},
        {"a parent that does not exist", pluginUri(), 0x7fffff01},
        {"another plug-in", "urn:quorvel:Other", parent},
    };
    for (const Case& refused : cases) {
        Offer offered = offer();
        offered.parent = refused.parentWindow;
        UiInstance ui(descriptor(), refused.plugin, offered);
        EXPECT_FALSE(ui.made()) << refused.what;
        // XSync so any window the UI made shows up in the child query.
        XSync(display, False);
        EXPECT_TRUE(children().empty()) << refused.what;
    }
}

TEST_P(Lv2UiWindow, EmbedsInTheParentAndCleanupClosesIt) {
    UiInstance ui(descriptor(), pluginUri(), offer());
    ASSERT_TRUE(ui.made());
    XSync(display, False);
    // The widget must be the parent's only child.
    ASSERT_EQ(children(), std::vector<::Window>{ui.widget()});
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display, ui.widget(), &attributes), 0);
    EXPECT_EQ(attributes.width, kWidth);
    EXPECT_EQ(attributes.height, kHeight);
    // The UI reports its size through the host's resize feature while instantiating.
    EXPECT_EQ(ui.resizedWidth, kWidth);
    EXPECT_EQ(ui.resizedHeight, kHeight);
    // idle answers 0 while the window lives.
    EXPECT_EQ(ui.idle(), 0);
    // After this the destructor's cleanup does nothing, as the handle is null.
    ui.cleanup();
    XSync(display, False);
    EXPECT_TRUE(children().empty());
}

TEST_P(Lv2UiWindow, DrawsTheVst2EditorsPictureAndFollowsPortEventsOnIdle) {
    UiInstance ui(descriptor(), pluginUri(), offer());
    ASSERT_TRUE(ui.made());
    const Picture defaults = pictureOf(ui);
    ASSERT_EQ(defaults.pixels.size(), static_cast<std::size_t>(kWidth * kHeight));
    // A panel, not an empty window: the two pictures below could agree on nothing drawn.
    EXPECT_NE(std::count(defaults.pixels.begin(), defaults.pixels.end(), defaults.pixels[0]),
              static_cast<std::ptrdiff_t>(defaults.pixels.size()));
    // An empty Values list leaves the VST 2 editor at its defaults.
    EXPECT_EQ(defaults, vst2Picture({}));

    // Indices 0, 3, 5 and 16 go to ports 3, 6, 8 and 19.
    const Values changed = {{0, 0.85f}, {3, 0.2f}, {5, 1.0f}, {16, 0.5f}};
    for (const auto& [index, value] : changed) ui.setControl(kFirstParameterPort + index, value);
    const Picture after = pictureOf(ui);
    EXPECT_NE(after, defaults);
    EXPECT_EQ(after, vst2Picture(changed));
    // A port event must redraw without echoing through the write function.
    EXPECT_TRUE(ui.writes.empty()) << "a value from the host is not written back";
}

TEST_P(Lv2UiWindow, PortEventsThatAreNoParameterValueChangeNothing) {
    UiInstance ui(descriptor(), pluginUri(), offer());
    ASSERT_TRUE(ui.made());
    const Picture before = pictureOf(ui);
    const float half = 0.5f, nan = std::numeric_limits<float>::quiet_NaN(),
                infinity = std::numeric_limits<float>::infinity();
    const float pair[2] = {0.5f, 0.5f};
    struct Event {
        const char* what;
        std::uint32_t port, size, format;
        const void* buffer;
    };
    // Each event differs from a valid control value in one respect: format, size, buffer, port or
    // a non-finite value.
    const Event events[] = {
        {"another protocol", kFirstParameterPort, sizeof half, 1, &half},
        {"a buffer of two floats", kFirstParameterPort, sizeof pair, 0, pair},
        {"no buffer", kFirstParameterPort, sizeof half, 0, nullptr},
        {"the MIDI port", 0, sizeof half, 0, &half},
        {"an audio port", 1, sizeof half, 0, &half},
        {"a port past the table", kFirstParameterPort + 32, sizeof half, 0, &half},
        {"the last port number", 0xFFFFFFFFu, sizeof half, 0, &half},
        {"not a number", kFirstParameterPort, sizeof nan, 0, &nan},
        {"infinity", kFirstParameterPort, sizeof infinity, 0, &infinity},
    };
    for (const Event& event : events) {
        ui.portEvent(event.port, event.size, event.format, event.buffer);
        // Each picture is compared with the one before any event, so a change from an earlier
        // event would also show.
        EXPECT_EQ(pictureOf(ui), before) << event.what;
    }
    // The control case: the same 0.5 as one float, format 0, on a parameter port, must change the
    // picture.
    ui.setControl(kFirstParameterPort, half);
    EXPECT_NE(pictureOf(ui), before) << "the same value as a parameter's float";
}

TEST_P(Lv2UiWindow, ADragWritesTheParametersPortWithinOneGrab) {
    UiInstance ui(descriptor(), pluginUri(), offer());
    ASSERT_TRUE(ui.made());
    idleFor(ui, 100);
    x11test::pointerTo(display, ui.widget(), 85, 40);  // the "Detune" box
    // Pressing button 1 over the box starts the grab, reported as the first touch.
    x11test::button(display, 1, true);
    idleFor(ui, 50);
    x11test::pointerTo(display, ui.widget(), 85, 20);
    idleFor(ui, 50);
    x11test::pointerTo(display, ui.widget(), 85, 300);  // outside the window: the drag goes on to the bottom
    idleFor(ui, 50);
    x11test::button(display, 1, false);
    idleFor(ui, 50);

    // At least two writes: one after moving up, one after the pointer left the window.
    ASSERT_GE(ui.writes.size(), 2u);
    for (const lv2uitest::PortWrite& write : ui.writes) {
        EXPECT_EQ(write.port, kFirstParameterPort);
        EXPECT_EQ(write.size, sizeof(float));
        EXPECT_EQ(write.format, 0u);
    }
    // The first write after moving up 20 pixels is 0.95; the last, with the pointer below the
    // window, is the bottom of the range, 0.0.
    EXPECT_FLOAT_EQ(ui.writes.front().value, 0.95f);
    EXPECT_FLOAT_EQ(ui.writes.back().value, 0.0f);
    // Exactly one grab and one release, both on the Detune port.
    ASSERT_EQ(ui.touches.size(), 2u);
    EXPECT_EQ(ui.touches[0].port, kFirstParameterPort);
    EXPECT_TRUE(ui.touches[0].grabbed);
    EXPECT_EQ(ui.touches[1].port, kFirstParameterPort);
    EXPECT_FALSE(ui.touches[1].grabbed);
    // The panel shows what it wrote, as the VST 2 editor shows the value it was given.
    EXPECT_EQ(pictureOf(ui), vst2Picture({{0, 0.0f}}));
}

TEST_P(Lv2UiWindow, WithoutTouchOrResizeAnEditStillWrites) {
    Offer offered = offer();
    // With neither feature offered the UI must still instantiate and write.
    offered.touch = offered.resize = false;
    UiInstance ui(descriptor(), pluginUri(), offered);
    ASSERT_TRUE(ui.made());
    idleFor(ui, 100);
    x11test::pointerTo(display, ui.widget(), 85, 40);
    x11test::button(display, 1, true);
    x11test::pointerTo(display, ui.widget(), 85, 30);
    x11test::button(display, 1, false);
    idleFor(ui, 100);
    ASSERT_FALSE(ui.writes.empty());
    EXPECT_EQ(ui.writes.back().port, kFirstParameterPort);
    // Ten pixels up gives 0.9 here, against 0.95 for twenty in the drag test.
    EXPECT_FLOAT_EQ(ui.writes.back().value, 0.9f);
    // No resize feature was offered, so nothing set the size.
    EXPECT_EQ(ui.resizedWidth, 0);
}

// Global because an Xlib error handler gets no pointer of its own.
int hostErrors = 0;
int countHostError(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

// A host may destroy its window first: idle then says the window is gone, and
// neither idle nor cleanup lets an X error reach the host.
TEST_P(Lv2UiWindow, IdleReportsAParentDestroyedByTheHost) {
    // Reset for each product's run.
    hostErrors = 0;
    // The previous handler is restored at the end.
    const XErrorHandler previous = XSetErrorHandler(countHostError);
    UiInstance ui(descriptor(), pluginUri(), offer());
    ASSERT_TRUE(ui.made());
    EXPECT_EQ(ui.idle(), 0);
    ui.setControl(kFirstParameterPort, 0.3f);  // something to draw at the next idle
    // The host destroys its window while the UI still lives in it.
    XDestroyWindow(display, parent);
    XSync(display, False);
    // Cleared so TearDown does not destroy the window a second time.
    parent = 0;
    int answer = 0;
    // Up to 50 idle calls 10 ms apart, stopping at the first nonzero answer.
    for (int i = 0; i < 50 && answer == 0; ++i) {
        answer = ui.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A nonzero answer is the UI asking the host to close it.
    EXPECT_NE(answer, 0);
    ui.cleanup();
    XSync(display, False);
    // Neither idle nor cleanup may have raised an X error in this process.
    EXPECT_EQ(hostErrors, 0);
    XSetErrorHandler(previous);
}

// In a process of its own, with an X server of its own that goes away while
// the interface is open: the process goes on, idle asks the host to close
// the interface, and cleanup returns. Ends with 0 when all that held.
[[noreturn]] void runWhileTheServerGoesAway(const std::string& product) {
    // Xvfb writes the display number it picked to the descriptor given by -displayfd; the write
    // end goes to the server, the read end stays here.
    int displayNumber[2];
    // Exit codes 10 to 16 name the step that failed; 0 means everything held.
    if (pipe(displayNumber) != 0) _exit(10);
    const pid_t server = fork();
    if (server == 0) {
        close(displayNumber[0]);
        const std::string fd = std::to_string(displayNumber[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(11);
    }
    close(displayNumber[1]);
    char number[16] = {};
    // One byte is kept back so the zeroed buffer stays terminated.
    if (server < 0 || read(displayNumber[0], number, sizeof number - 1) <= 0) _exit(12);
    // The number is cut at its newline and given a colon, e.g. "12\n" gives DISPLAY=:12.
    setenv("DISPLAY", (":" + std::string(number, std::strcspn(number, "\n"))).c_str(), 1);
    Display* host = x11test::connect();
    if (host == nullptr) _exit(13);
    Offer offered;
    offered.parent = x11test::createHostWindow(host);
    UiLibrary library(vst2::besideExecutable(product + ".lv2/" + product + "_ui.so"));
    if (library.descriptor(0) == nullptr) _exit(14);
    UiInstance ui(*library.descriptor(0), "urn:quorvel:" + product, offered);
    // The UI must work before the server is killed.
    if (!ui.made() || ui.idle() != 0) _exit(15);
    kill(server, SIGKILL);
    // Reaping the server makes sure it is gone before the loop starts.
    waitpid(server, nullptr, 0);
    int answer = 0;
    for (int i = 0; i < 50 && answer == 0; ++i) {
        // Values cycle through 0, 0.1, up to 0.9, so most steps hold a new value to draw.
        ui.setControl(kFirstParameterPort, 0.1f * float(i % 10));  // something to draw
        answer = ui.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ui.cleanup();
    // _exit skips destructors, so nothing else touches the dead connections.
    _exit(answer != 0 ? 0 : 16);  // the host's own connection is broken too: no goodbyes
}

// Each product runs in a forked child, so a crash stays out of this process; only the exit status
// comes back.
TEST(Lv2UiServerGone, TheHostsProcessGoesOnAndIdleAsksToClose) {
    for (const char* product : {"QuorvelMono", "QuorvelPoly"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) runWhileTheServerGoesAway(product);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The message shows the exit status, or the signal that ended the child.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << product << ": "
            << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status)));
    }
}

// Both instruments run every windowed test.
INSTANTIATE_TEST_SUITE_P(Instruments, Lv2UiWindow, ::testing::Values("QuorvelMono", "QuorvelPoly"));

}  // namespace
