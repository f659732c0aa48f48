/*
 * Opens the product's VST 2 editor in a host window of its own and runs ten idle ticks of 10 ms so
 * it can draw. It then captures 320x260 pixels of the editor's single child window, closes the
 * editor and destroys the host window. A missing record, a refused open or a child count other
 * than one gives an empty Picture.
 */
#include "support/Vst2EditorPicture.h"

#include <chrono>
#include <thread>

#include "support/RecordingHost.h"

namespace x11test {

Picture vst2EditorPicture(Display* display, const std::string& product,
                          const std::vector<std::pair<int, float>>& values) {
    constexpr int kWidth = 320, kHeight = 260;
    testhost::RecordingHost host;
    vst2::PluginLibrary plugin(testhost::pluginFile(product));
    testhost::Instance instance(plugin, host);
    if (instance.record() == nullptr) return {};
    // The values go in through the record's setParameter, before the editor opens, so the first
    // drawing already shows them.
    for (const auto& [index, value] : values) instance.record()->setParameter(instance.record(), index, value);
    const ::Window window = createHostWindow(display);
    Picture picture;
    if (instance.dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(window)) == 1) {
        XSync(display, False);
        for (int i = 0; i < 10; ++i) {
            instance.dispatch(vst2::effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::vector<::Window> editors = childrenOf(display, window);
        // A picture is taken only when exactly one child exists; otherwise it stays empty.
        if (editors.size() == 1) picture = takePicture(display, editors[0], kWidth, kHeight);
        instance.dispatch(vst2::effEditClose);
    }
    // The host window is destroyed whether or not the editor opened.
    XDestroyWindow(display, window);
    XSync(display, False);
    return picture;
}

}  // namespace x11test
