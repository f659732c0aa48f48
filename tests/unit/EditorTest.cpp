// The editors through the recording window: panels as tabled, mouse routing
// with capture, value boxes and the check box, and the editor's lifecycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/Controls.h"
#include "editor/SynthEditor.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"
#include "formats/vst2/SynthPlugin.h"
#include "support/RecordingWindow.h"

using namespace quorvel;
using namespace vst2;

namespace {

// Each audioMasterAutomate the plugin sends is stored here as an index and value pair. SetUp
// clears it, so each test sees only its own messages.
std::vector<std::pair<VstInt32, float>> automated;

// Answers 2400 to audioMasterVersion and 0 to every other opcode.
VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
    if (opcode == audioMasterAutomate) automated.emplace_back(index, opt);
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Only its address is used, as the parent pointer passed with effEditOpen.
int parentWindow;  // stands for the host's window

class Editor : public ::testing::Test {
protected:
    void SetUp() override { automated.clear(); }

    // The panel exists before any window is open, which is why EdgesAreStrictAndGapsHitNothing can
    // look up controls without calling open.
    SynthEditor& panel() { return *plugin.getPanel(); }
    // Checks that effEditOpen answers 1, then returns the newest window the factory made.
    ui::RecordingWindow& open() {
        EXPECT_EQ(plugin.dispatcher(effEditOpen, 0, 0, &parentWindow, 0.0f), 1);
        return *windows.last;
    }
    // The host's idle tick, when the editor catches up with the store.
    void idle() { plugin.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f); }
    // Finds the control under a point and puts the coordinates in the failure message when nothing
    // is there.
    Control& at(int x, int y) {
        Control* control = panel().controlAt(x, y);
        EXPECT_NE(control, nullptr) << x << "," << y;
        return *control;
    }
    // Collects, in drawing order, the text of each Text draw call and skips fills and frames.
    std::vector<std::string> texts(const ui::RecordingCanvas& canvas) {
        std::vector<std::string> drawn;
        for (const ui::DrawCall& call : canvas.calls)
            if (call.kind == ui::DrawCall::Text) drawn.push_back(call.text);
        return drawn;
    }

    ui::RecordingWindowFactory windows;
    // Declared after windows, so the factory is built before the plugin that receives its address
    // and is destroyed after it.
    SynthPlugin plugin{host, monoProduct(), &windows};
};

struct Placed {
    int x, y, width, height;
    std::string text;
};

// QuorvelMono's panel in list order with the text each control shows at the defaults.
const std::vector<Placed> kMonoPanel = {
    {0, 0, 110, 20, "OSC"},        {110, 0, 100, 20, "FLT"},
    {210, 0, 110, 20, "AMP"},      {0, 230, 320, 30, "Fen Marlowbus' QuorvelMono"},
    {10, 30, 60, 20, "Detune"},    {70, 30, 30, 20, "85"},
    {10, 60, 60, 20, "Harsh"},     {70, 60, 30, 20, "1"},
    {10, 90, 90, 20, "Retrigger"}, {10, 120, 60, 20, "Slide"},
    {70, 120, 30, 20, "1"},        {120, 30, 60, 20, "Attack"},
    {180, 30, 30, 20, "1"},        {120, 50, 60, 20, "Decay"},
    {180, 50, 30, 20, "32"},       {120, 70, 60, 20, "Sustain"},
    {180, 70, 30, 20, "2"},        {120, 90, 60, 20, "Release"},
    {180, 90, 30, 20, "21"},       {120, 120, 60, 20, "Env Dpth"},
    {180, 120, 30, 20, "27"},      {120, 150, 60, 20, "Cut"},
    {180, 150, 30, 20, "33"},      {120, 170, 60, 20, "Res"},
    {180, 170, 30, 20, "0"},       {120, 200, 60, 20, "Flt Vel"},
    {180, 200, 30, 20, "81"},      {220, 30, 60, 20, "Attack"},
    {280, 30, 30, 20, "1"},        {220, 50, 60, 20, "Decay"},
    {280, 50, 30, 20, "38"},       {220, 70, 60, 20, "Sustain"},
    {280, 70, 30, 20, "45"},       {220, 90, 60, 20, "Release"},
    {280, 90, 30, 20, "9"},        {220, 120, 60, 20, "Amp Vel"},
    {280, 120, 30, 20, "56"},      {220, 150, 60, 20, "Volume"},
    {280, 150, 30, 20, "37"},
};

// The painted mono panel is checked against kMonoPanel, one entry per control.
TEST_F(Editor, MonoPanelIsPaintedAsTabled) {
    ui::RecordingWindow& window = open();
    ASSERT_EQ(panel().controlCount(), 39);
    const auto& calls = window.canvas.calls;
    ASSERT_FALSE(calls.empty());
    // The first call fills the whole 320 by 260 editor with the mono background colour.
    EXPECT_EQ(calls[0].kind, ui::DrawCall::Fill);
    EXPECT_EQ(calls[0].colour, ui::rgb(150, 150, 100));
    EXPECT_EQ(calls[0].rect.right, 320);
    EXPECT_EQ(calls[0].rect.bottom, 260);

    std::vector<const ui::DrawCall*> textCalls;
    for (const ui::DrawCall& call : calls)
        if (call.kind == ui::DrawCall::Text) textCalls.push_back(&call);
    // There is exactly one text per control, so text i belongs to control i.
    ASSERT_EQ(textCalls.size(), kMonoPanel.size());
    for (std::size_t i = 0; i < kMonoPanel.size(); ++i) {
        const Placed& expected = kMonoPanel[i];
        Control& control = panel().control(static_cast<int>(i));
        EXPECT_EQ(control.x, expected.x) << i;
        EXPECT_EQ(control.y, expected.y) << i;
        EXPECT_EQ(control.width, expected.width) << i;
        EXPECT_EQ(control.height, expected.height) << i;
        EXPECT_EQ(textCalls[i]->text, expected.text) << i;
    }
    // The check box: a frame round the control, the box, no mark at 0, text right of the box.
    const ui::DrawCall* retrigger = textCalls[8];
    // The Retrigger control starts at x 10, but its text starts at 30, to the right of the box.
    EXPECT_EQ(retrigger->rect.left, 30);
    EXPECT_EQ(retrigger->colour, ui::rgb(0, 0, 0));
    // The OSC caption is drawn in near-white, and the check box text is drawn in black.
    EXPECT_EQ(textCalls[0]->colour, ui::rgb(250, 250, 250));
}

// The poly oscillator column has Mid Cut and its value in place of Harsh, Retrigger and Slide,
// which leaves one control fewer, 38 against 39.
TEST_F(Editor, PolyPanelDiffersOnlyInItsOscillatorColumnTitleAndColour) {
    ui::RecordingWindowFactory polyWindows;
    SynthPlugin poly(host, polyProduct(), &polyWindows);
    ASSERT_EQ(poly.dispatcher(effEditOpen, 0, 0, &parentWindow, 0.0f), 1);
    SynthEditor& polyPanel = *poly.getPanel();
    ASSERT_EQ(polyPanel.controlCount(), 38);
    EXPECT_EQ(polyWindows.last->canvas.calls[0].colour, ui::rgb(150, 100, 150));
    const std::vector<std::string> drawn = texts(polyWindows.last->canvas);
    EXPECT_EQ(drawn[3], "Fen Marlowbus' QuorvelPoly");
    EXPECT_EQ(std::vector<std::string>(drawn.begin() + 4, drawn.begin() + 10),
              (std::vector<std::string>{"Detune", "85", "Mid Cut", "0", "Harsh", "1"}));
    // From poly index 10 (the filter column's Attack label) on, poly control i has the same
    // position and text as mono control i + 1.
    for (int i = 10; i < 38; ++i) {
        const Placed& mono = kMonoPanel[static_cast<std::size_t>(i + 1)];
        EXPECT_EQ(polyPanel.control(i).x, mono.x) << i;
        EXPECT_EQ(polyPanel.control(i).y, mono.y) << i;
        EXPECT_EQ(drawn[static_cast<std::size_t>(i)], mono.text) << i;
    }
    // In mono, Retrigger covers y 90 to 110 and Slide starts at 120, so 115 lies in a gap.
    EXPECT_EQ(polyPanel.controlAt(50, 115), nullptr);  // the column ends at 110
}

// The Detune value box is 30 by 20 at (70, 30). A hit needs x from 71 to 99 and y from 31 to 49,
// so points on its left or top edge, or at x 100, hit nothing.
TEST_F(Editor, EdgesAreStrictAndGapsHitNothing) {
    EXPECT_EQ(panel().controlAt(70, 40), nullptr);
    EXPECT_EQ(panel().controlAt(180, 40), nullptr);
    EXPECT_EQ(panel().controlAt(280, 40), nullptr);
    EXPECT_EQ(panel().controlAt(71, 30), nullptr);
    EXPECT_EQ(panel().controlAt(71, 31), &panel().control(5));
    EXPECT_EQ(panel().controlAt(99, 49), &panel().control(5));
    EXPECT_EQ(panel().controlAt(100, 40), nullptr);
}

TEST_F(Editor, DragRaisesTheValueSendsItOnceAndKeepsRoutingToTheCapturedBox) {
    ui::RecordingWindow& window = open();
    // This is control 5, the Detune value box, which starts at 0.85.
    Control& box = at(85, 40);  // "Detune", 0.85
    window.press(85, 40);
    EXPECT_TRUE(window.captured);
    // Each pixel up adds 0.005, so 20 pixels gives 0.85 + 0.1 = 0.95.
    window.move(85, 20);  // 20 pixels up: +0.1
    EXPECT_FLOAT_EQ(box.getValue(), 0.95f);
    EXPECT_FLOAT_EQ(plugin.getParameter(0), 0.95f);
    // The first drag step has sent exactly one automation message.
    ASSERT_EQ(automated.size(), 1u);
    EXPECT_EQ(automated[0].first, 0);
    EXPECT_FLOAT_EQ(automated[0].second, 0.95f);

    window.move(185, 135);  // over the "Env Dpth" box: dragging on, not entering it
    // While the mouse is captured, the box under the pointer is not marked hovered, and neither is
    // the dragged box.
    EXPECT_FALSE(at(195, 130).hovered);
    EXPECT_FALSE(box.hovered);
    // The drag is measured from the last move: y 20 to y 135 is 115 pixels down, and 0.95 − 115 ×
    // 0.005 = 0.375.
    EXPECT_FLOAT_EQ(plugin.getParameter(0), 0.375f);  // 115 pixels down
    window.release(195, 130);
    EXPECT_FALSE(window.captured);
    EXPECT_FALSE(box.pressed);
    // Parameter 12 keeps its value of 0.275, because the release went only to the captured box.
    EXPECT_FLOAT_EQ(plugin.getParameter(12), 0.275f);  // no mouseUp for the box released over
}

// setValue clamps its input: 1.7 is stored as 1 and −0.2 as 0.
TEST_F(Editor, ValueBoxSteps) {
    ValueBox box(0, 0, 30, 20);
    box.setValue(1.7f, false);
    EXPECT_EQ(box.getValue(), 1.0f);
    box.setValue(-0.2f, false);
    EXPECT_EQ(box.getValue(), 0.0f);

    ui::RecordingWindow& window = open();
    Control& harsh = at(85, 70);
    harsh.setValue(0.5f, false);
    window.press(85, 70);
    window.move(85, 71);
    // One pixel down takes 0.5 to 0.495, and the text shows "49", so the percentage is truncated,
    // not rounded.
    EXPECT_FLOAT_EQ(harsh.getValue(), 0.495f);
    EXPECT_EQ(texts(window.canvas).back(), "49");
    window.release(85, 71);

    automated.clear();
    harsh.setValue(1.0f, false);
    window.press(85, 70);
    window.move(85, 50);
    window.release(85, 50);
    // At 1.0, a 20-pixel upward drag stays clamped at 1, and an unchanged value sends no
    // automation.
    EXPECT_TRUE(automated.empty());

    harsh.setValue(0.995f, false);
    window.wheel(85, 70, 1);
    // A wheel step is 0.01: 0.995 + 0.01 is clamped to 1 and shown as "100", and two steps down
    // from there give 0.98.
    EXPECT_EQ(harsh.getValue(), 1.0f);
    EXPECT_EQ(texts(window.canvas).back(), "100");
    window.wheel(85, 70, -2);
    EXPECT_FLOAT_EQ(harsh.getValue(), 0.98f);
}

TEST_F(Editor, RetriggerBoxSwitchesOnClickAndLeavesAHalfAlone) {
    ui::RecordingWindow& window = open();
    window.press(50, 100);
    window.release(50, 100);
    // Clicking the Retrigger box at its default of 0 sets it to 1 and sends one automation
    // message.
    EXPECT_EQ(plugin.getParameter(5), 1.0f);
    ASSERT_EQ(automated.size(), 1u);
    EXPECT_EQ(automated[0], std::make_pair(5, 1.0f));

    plugin.setParameter(5, 0.5f);
    // The idle call lets the box pick up the host's value before it is clicked.
    idle();
    window.press(50, 100);
    window.release(50, 100);
    // A value of exactly 0.5 is left as it is by a click.
    EXPECT_EQ(plugin.getParameter(5), 0.5f);

    plugin.setParameter(5, 0.7f);
    idle();
    window.paint();
    bool marked = false;
    for (const ui::DrawCall& call : window.canvas.calls)
        marked = marked || (call.kind == ui::DrawCall::Fill && call.rect.left == 14 && call.rect.top == 94);
    EXPECT_TRUE(marked);
    window.press(50, 100);
    window.move(150, 40);  // off the box: released elsewhere, no click
    window.release(150, 40);
    // A press followed by a release off the box counts as no click.
    EXPECT_EQ(plugin.getParameter(5), 0.7f);
    window.press(50, 100);
    window.release(50, 100);
    // Because 0.7 counts as set, a real click clears it to 0.
    EXPECT_EQ(plugin.getParameter(5), 0.0f);
}

TEST_F(Editor, HostChangesReachOnlyTheControlsOfTheirIndexAtTheNextIdle) {
    ui::RecordingWindow& window = open();
    Control& detune = panel().control(5);
    plugin.setParameter(0, 0.3f);
    // setParameter alone does not touch the control; the change shows only after the next idle.
    EXPECT_FLOAT_EQ(detune.getValue(), 0.85f);  // nothing happens on the caller's thread
    window.canvas.calls.clear();
    idle();
    EXPECT_FLOAT_EQ(detune.getValue(), 0.3f);
    // The idle repaints only the Detune value box, which now shows "30".
    EXPECT_EQ(texts(window.canvas), std::vector<std::string>{"30"});  // drawn at once, alone
    // The three captions and the title, controls 0 to 4, keep the value 0.
    for (int caption = 0; caption < 5; ++caption) EXPECT_EQ(panel().control(caption).getValue(), 0.0f);

    window.canvas.calls.clear();
    idle();
    // A second idle with nothing changed draws nothing, and host changes never send automation
    // messages.
    EXPECT_TRUE(window.canvas.calls.empty());
    EXPECT_TRUE(automated.empty());
}

TEST_F(Editor, ChunkAndClosedWindowChangesShowAtTheNextOpen) {
    std::vector<float> chunk(18, 0.25f);
    // The chunk is 18 floats, which is 72 bytes, and it sets every mono parameter to 0.25.
    plugin.dispatcher(effSetChunk, 0, 72, chunk.data(), 0.0f);
    plugin.setParameter(15, 0.6f);
    ui::RecordingWindow& window = open();
    const std::vector<std::string> drawn = texts(window.canvas);
    EXPECT_EQ(drawn[5], "25");
    // Both the chunk and the change made while the window was closed appear on open: Detune shows
    // "25" and the last value box shows "60".
    EXPECT_EQ(drawn.back(), "60");
}

// A label with no editor attached draws "N/A" and then clears its dirty flag.
TEST_F(Editor, LabelWithoutAnEditorShowsNA) {
    ParamLabel label(0, 0, 60, 20);
    ui::RecordingCanvas canvas;
    label.drawIfDirty(canvas, 0, 0);
    EXPECT_EQ(canvas.calls.back().text, "N/A");
    EXPECT_FALSE(label.dirty);
}

TEST_F(Editor, OpenCloseAndDestroyLeaveNoWindowBehind) {
    ERect* rect = nullptr;
    // The rectangle can be read before any open and matches the 320 by 260 panel.
    EXPECT_EQ(plugin.dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 260);
    EXPECT_EQ(rect->right, 320);
    plugin.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(windows.live, 0);

    // Opening twice keeps a single window, and closing twice leaves none.
    open();
    open();
    EXPECT_EQ(windows.live, 1);
    EXPECT_TRUE(panel().isOpen());
    plugin.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    plugin.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(windows.live, 0);
    EXPECT_FALSE(panel().isOpen());

    {
        // Destroying a plugin whose editor is open also takes its window away.
        SynthPlugin doomed(host, monoProduct(), &windows);
        EXPECT_EQ(doomed.dispatcher(effEditOpen, 0, 0, &parentWindow, 0.0f), 1);
        EXPECT_EQ(windows.live, 1);
    }
    EXPECT_EQ(windows.live, 0);
}

TEST_F(Editor, APlatformWithoutWindowsHasNoEditor) {
    SynthPlugin bare(host, monoProduct(), nullptr);
    // The two flag values differ only in the lowest bit, which is set only when a window factory
    // exists.
    EXPECT_EQ(bare.getEffectRecord()->flags, 0x130);
    EXPECT_EQ(bare.dispatcher(effEditOpen, 0, 0, &parentWindow, 0.0f), 0);
    EXPECT_EQ(plugin.getEffectRecord()->flags, 0x131);
    // When the factory refuses to make a window, open answers 0 and the panel stays closed.
    windows.refuse = true;
    EXPECT_EQ(plugin.dispatcher(effEditOpen, 0, 0, &parentWindow, 0.0f), 0);
    EXPECT_FALSE(panel().isOpen());
}

}  // namespace
