// An LV2 plug-in's X11 user interface as a host shows it: its library loaded,
// the interface opened in a real window, told every control's value, idled
// for a while, and closed.
#include <X11/Xlib.h>
#include <lilv/lilv.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Check.h"
#include "HostWindow.h"
#include "Lv2Described.h"
#include "Subject.h"
#include "hosting/lv2/Lv2UiLibrary.h"
#include "hosting/lv2/Lv2UridMap.h"

namespace validate {

namespace {

// What the host gives a user interface, beside the window.
const char* const kGivenFeatures[] = {LV2_UI__parent, LV2_UI__idleInterface, LV2_UI__resize, LV2_URID__map,
                                      LV2_URID__unmap};

// Shared between host and interface through the controller pointer passed to instantiate.
// portCount comes from the described ports, and beyond keeps only the first out-of-range write, so
// the failure names where the trouble began.
struct Writes {
    std::uint32_t portCount;
    std::string beyond;  // the first write to a port the plug-in lacks
};

// The write function the interface calls on each control change. It ignores buffer size, protocol
// and data, and checks only the port index against portCount. For a plug-in with 4 ports, a write
// to port 4 or higher is recorded, and any later one leaves that first message in place.
void noteWrite(LV2UI_Controller controller, std::uint32_t port, std::uint32_t, std::uint32_t, const void*) {
    Writes& writes = *static_cast<Writes*>(controller);
    if (port >= writes.portCount && writes.beyond.empty())
        writes.beyond = "its user interface wrote to port " + std::to_string(port) + ", and the plug-in has " +
                        std::to_string(writes.portCount) + " ports";
}

// The resize feature's callback. It returns 0 for any size, so an interface that asks to resize is
// told it succeeded, though nothing here changes the window.
int acceptSize(LV2UI_Feature_Handle, int, int) { return 0; }

// The first X request the server refused, told as the check's failure
// rather than ending the process as Xlib's own handler does.
std::string refusedRequest;

// Installed before instantiate. It returns 0 so Xlib carries on instead of ending the process.
// Only the first error is kept, as its text followed by the major and minor request codes.
int noteXError(Display* display, XErrorEvent* error) {
    if (refusedRequest.empty()) {
        char text[256] = {};
        XGetErrorText(display, error->error_code, text, sizeof text);
        refusedRequest = std::string(text) + " (request " + std::to_string(error->request_code) + "." +
                         std::to_string(error->minor_code) + ")";
    }
    return 0;
}

// lilv_file_uri_parse allocates the path, so it is copied and then freed with lilv_free. A URI it
// cannot parse gives an empty string.
std::string pathOf(const LilvNode* fileUri) {
    char* path = lilv_file_uri_parse(lilv_node_as_uri(fileUri), nullptr);
    const std::string text = path != nullptr ? path : "";
    lilv_free(path);
    return text;
}

// The order matters. The first X11 interface is chosen, and any required feature missing from
// kGivenFeatures skips the check. The window is made before instantiate because instantiate is
// given its parent handle. After cleanup the window is pumped once more, so X errors raised during
// teardown reach noteXError before refusedRequest is judged.
void userInterface(CheckContext& context) {
    Described described(context.subject.file());
    LilvUIs* uis = lilv_plugin_get_uis(described.plugin);
    const hosting::Lv2Node x11 = described.world.uri(LV2_UI__X11UI);
    const LilvUI* ui = nullptr;
    LILV_FOREACH(uis, i, uis) {
        // Only the first interface of the X11 kind is kept; any later ones are passed over.
        if (ui == nullptr && lilv_ui_is_a(lilv_uis_get(uis, i), x11.get())) ui = lilv_uis_get(uis, i);
    }
    // The collection is freed on every exit path, including the throws below. ui points into it,
    // so ui stays usable until the function returns.
    const std::unique_ptr<LilvUIs, void (*)(LilvUIs*)> heldUis(uis, lilv_uis_free);
    if (ui == nullptr) throw CheckSkipped("has no X11 user interface");
    const std::string uiUri = lilv_node_as_uri(lilv_ui_get_uri(ui));
    const hosting::Lv2Node requiredFeature = described.world.uri(LV2_CORE__requiredFeature);
    // described.uris frees the node collection it is given, so the found required features need no
    // freeing here.
    for (const std::string& feature : described.uris(
             lilv_world_find_nodes(described.world.get(), lilv_ui_get_uri(ui), requiredFeature.get(), nullptr)))
        if (std::find(std::begin(kGivenFeatures), std::end(kGivenFeatures), feature) == std::end(kGivenFeatures))
            throw CheckSkipped("its user interface needs " + feature + ", which quorvel-validate does not provide");

    HostWindow window;
    const hosting::Lv2UiLibrary library(pathOf(lilv_ui_get_binary_uri(ui)));
    require(library.error().empty(), "its user interface library cannot be loaded: " + library.error());
    const LV2UI_Descriptor* descriptor = library.descriptorFor(uiUri);
    require(descriptor != nullptr, "its user interface library does not list " + uiUri);
    require(descriptor->instantiate != nullptr && descriptor->cleanup != nullptr,
            "its user interface's descriptor lacks instantiate or cleanup");

    // This must come before instantiate, so X errors raised while the interface builds its window
    // are recorded and not fatal.
    XSetErrorHandler(noteXError);
    hosting::Lv2UridMap urids;
    LV2UI_Resize resize{nullptr, acceptSize};
    // The idle feature carries no data; its presence tells the interface that the host will call
    // its idle interface.
    const LV2_Feature parent{LV2_UI__parent, window.parent()}, idle{LV2_UI__idleInterface, nullptr},
        resizing{LV2_UI__resize, &resize};
    // The array is null-terminated, as LV2 feature arrays are. The map and unmap features belong
    // to urids, which outlives the interface because it lives until the function returns.
    const LV2_Feature* const features[] = {&parent, &idle, &resizing, urids.mapFeature(), urids.unmapFeature(),
                                           nullptr};
    Writes writes{static_cast<std::uint32_t>(described.ports.size()), ""};
    LV2UI_Widget widget = nullptr;
    const std::string bundle = pathOf(lilv_ui_get_bundle_uri(ui));
    LV2UI_Handle handle = descriptor->instantiate(descriptor, lilv_node_as_uri(lilv_plugin_get_uri(described.plugin)),
                                                  bundle.c_str(), noteWrite, &writes, &widget, features);
    require(handle != nullptr, "its user interface refused to open in the host's window");
    // The idle interface is optional. With no extension_data, or no answer from it, idling stays
    // null, the idle loop below never runs, and only a note is given at the end.
    const auto* idling =
        descriptor->extension_data != nullptr
            ? static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface))
            : nullptr;
    // Each control port is sent its default value as one float with protocol 0, as a host does on
    // opening. Ports of other kinds get nothing.
    if (descriptor->port_event != nullptr)
        for (const hosting::Lv2Port& port : described.ports)
            if (port.kind == hosting::Lv2Port::Kind::Control)
                descriptor->port_event(handle, port.index, sizeof(float), 0, &port.defaultValue);
    // About a second of a host's idle calls.
    for (int tick = 0; tick < 30 && idling != nullptr; ++tick) {
        // Pumping before each idle call delivers pending X events for the window.
        window.pump();
        if (idling->idle(handle) != 0) break;  // it asks to be closed
        // 30 ticks of 30000 microseconds is about 0.9 seconds, plus the time the idle calls take.
        usleep(30000);
    }
    descriptor->cleanup(handle);
    window.pump();
    // Checked after cleanup, so errors from tearing the interface down count as well.
    require(refusedRequest.empty(), "its user interface made an X request the server refused: " + refusedRequest);
    require(writes.beyond.empty(), writes.beyond);
    // A missing idle interface does not fail the check; it is only reported through
    // beyondStandard.
    if (idling == nullptr)
        context.beyondStandard(
            "its user interface answers no idle interface; hosts without a toolkit of its kind "
            "never let it draw");
}

}  // namespace

void addLv2UiChecks(std::vector<Check>& checks) { checks.push_back({"lv2.ui", 4, userInterface}); }

}  // namespace validate
