// The editor as a CLAP host embeds it, in a real X window: the life of the
// window, its events through the host's timer and descriptor watch, the VST 2
// editor's picture, and a drag that reaches the host as a gesture.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "clap/ClapTestHost.h"
#include "support/Vst2EditorPicture.h"
#include "support/X11Display.h"

namespace {

using namespace claphost;

// A fixture parameterised by library name. Each test gets its own X connection, a host window to
// embed into, the loaded library, and a TestHost that records timers, descriptors and flush
// requests.
class ClapEditor : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // display is set during construction, before SetUp runs. The ASSERT stops the test, and
        // TearDown skips cleanup when display is null.
        ASSERT_NE(display, nullptr) << "no X display: the editor tests need DISPLAY (run under xvfb-run)";
        parent = x11test::createHostWindow(display);
    }
    void TearDown() override {
        if (display == nullptr) return;
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    // What the host's main loop does for a while: the timer and the descriptor.
    void runHostLoop(ClapInstance& instance, int ms) {
        // Both pointers are used only inside the loops, so with no timer or descriptor registered
        // a null extension is never called.
        const auto* timer = instance.extension<clap::PluginTimerSupport>(clap::kExtTimerSupport);
        const auto* fd = instance.extension<clap::PluginPosixFdSupport>(clap::kExtPosixFdSupport);
        // Runs in ten-millisecond steps, so 100 ms gives 10 rounds. Each round fires every
        // registered timer and reports every watched descriptor as readable, whatever the timer's
        // period or the descriptor's real readiness.
        for (int i = 0; i < ms / 10; ++i) {
            for (const auto& [id, period] : host.timers) timer->onTimer(&instance.plugin(), id);
            for (const auto& [descriptor, flags] : host.descriptors)
                fd->onFd(&instance.plugin(), descriptor, clap::kPosixFdRead);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::vector<::Window> children() { return x11test::childrenOf(display, parent); }

    Display* display = x11test::connect();
    ::Window parent = 0;
    // Members initialise in declaration order, so display is connected before the library loads.
    const ClapLibrary library{GetParam()};
    TestHost host;
};

TEST_P(ClapEditor, EmbedsShowsTheVst2PictureAndADragReachesTheHostAsAGesture) {
    ClapInstance instance(library, host);
    const clap::Plugin* plugin = &instance.plugin();
    const auto* gui = instance.extension<clap::PluginGui>(clap::kExtGui);
    ASSERT_NE(gui, nullptr);
    // Only embedding in an X11 window is offered. The floating variant (true) and Win32 are
    // refused, and create must agree with that.
    EXPECT_TRUE(gui->isApiSupported(plugin, clap::kWindowApiX11, false));
    EXPECT_FALSE(gui->isApiSupported(plugin, clap::kWindowApiX11, true));
    EXPECT_FALSE(gui->isApiSupported(plugin, clap::kWindowApiWin32, false));
    EXPECT_FALSE(gui->create(plugin, clap::kWindowApiX11, true));
    ASSERT_TRUE(gui->create(plugin, clap::kWindowApiX11, false));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->getSize(plugin, &width, &height));
    // The editor has a fixed size of 320 by 260, which canResize and setSize also refuse to
    // change.
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 260u);
    EXPECT_FALSE(gui->canResize(plugin));
    EXPECT_FALSE(gui->setSize(plugin, 400, 300));
    clap::Window window{};
    window.api = clap::kWindowApiX11;
    window.x11 = parent;
    ASSERT_TRUE(gui->setParent(plugin, &window));
    // setParent alone must not create a child window. show creates it and registers one timer and
    // one descriptor with the host.
    EXPECT_TRUE(children().empty()) << "nothing shown before show";
    ASSERT_TRUE(gui->show(plugin));
    ASSERT_EQ(children().size(), 1u);
    EXPECT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.descriptors.size(), 1u);
    const ::Window editor = children()[0];

    // Lets the editor handle its events and paint before the picture is compared with the VST 2
    // editor's rendering at default values.
    runHostLoop(instance, 100);
    const x11test::Picture defaults = x11test::takePicture(display, editor, 320, 260);
    EXPECT_EQ(defaults, x11test::vst2EditorPicture(display, GetParam(), {}));

    // Press, move up 20 pixels, then release, with host loop rounds between so each step's events
    // are handled.
    x11test::pointerTo(display, editor, 85, 40);  // the "Detune" box
    x11test::button(display, 1, true);
    runHostLoop(instance, 50);
    x11test::pointerTo(display, editor, 85, 20);
    runHostLoop(instance, 50);
    x11test::button(display, 1, false);
    runHostLoop(instance, 50);
    // The editor must ask the host to flush. The flush then yields gesture begin, at least one
    // value and gesture end, all for parameter 0, and the last value must match the plug-in's
    // current one.
    EXPECT_GT(host.flushRequests, 0);
    OutputList out;
    instance.extension<clap::PluginParams>(clap::kExtParams)->flush(plugin, EventList().record(), out.record());
    ASSERT_GE(out.events.size(), 3u);
    EXPECT_EQ(out.events.front().type, clap::kEventParamGestureBegin);
    EXPECT_EQ(out.events.back().type, clap::kEventParamGestureEnd);
    for (const OutEvent& event : out.events) EXPECT_EQ(event.paramId, 0u);
    EXPECT_EQ(out.events[1].type, clap::kEventParamValue);
    EXPECT_EQ(out.events[out.events.size() - 2].value, instance.value(0));
    // A drag that left the value at its default would fail here.
    EXPECT_NE(instance.value(0), 0.85) << "the drag changed Detune from its default";

    // hide removes the window and unregisters the timer and descriptor, show brings them back, and
    // destroy clears them again.
    EXPECT_TRUE(gui->hide(plugin));
    EXPECT_TRUE(children().empty());
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(host.descriptors.empty());
    ASSERT_TRUE(gui->show(plugin));
    EXPECT_EQ(children().size(), 1u);
    gui->destroy(plugin);
    EXPECT_TRUE(children().empty());
    EXPECT_TRUE(host.timers.empty());
}

// Dropping the instance while its editor is shown must remove the window and leave no timer or
// descriptor registered with the host.
TEST_P(ClapEditor, DestroyingThePluginWithItsEditorOpenClosesIt) {
    {
        ClapInstance instance(library, host);
        const auto* gui = instance.extension<clap::PluginGui>(clap::kExtGui);
        ASSERT_TRUE(gui->create(&instance.plugin(), clap::kWindowApiX11, false));
        clap::Window window{};
        window.api = clap::kWindowApiX11;
        window.x11 = parent;
        ASSERT_TRUE(gui->setParent(&instance.plugin(), &window));
        ASSERT_TRUE(gui->show(&instance.plugin()));
        runHostLoop(instance, 30);
    }
    EXPECT_TRUE(children().empty());
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(host.descriptors.empty());
}

// Runs every test once for each instrument library named here.
INSTANTIATE_TEST_SUITE_P(Instruments, ClapEditor, ::testing::Values("QuorvelMono", "QuorvelPoly"));

}  // namespace
