/*
 * Writes the Turtle text of an LV2 bundle: the manifest naming the plug-in and its X11 UI
 * binaries, and the plug-in's own description with its ports. Port indices come from the Port enum
 * and URIs from pluginUri, so the text matches the ports Lv2Plugin connects. parameterSymbols
 * derives unique symbols from parameter names without reusing the three fixed port symbols.
 * pluginTurtle looks symbols up by row index, so each row's index must equal its position in the
 * table's iteration order.
 */
#include "formats/lv2/Lv2Turtle.h"

#include <cctype>
#include <charconv>
#include <set>

#include "formats/lv2/Lv2Identity.h"
#include "formats/lv2/Lv2Plugin.h"

namespace quorvel::lv2 {

namespace {

// The fixed ports' symbols, also reserved so that no parameter symbol can repeat them.
constexpr char kMidiSymbol[] = "midi_in";
constexpr char kLeftSymbol[] = "out_left";
constexpr char kRightSymbol[] = "out_right";

// Shared by both documents; the trailing blank line separates the prefixes from the first subject.
constexpr char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// For example "urn:quorvel:QuorvelMono:ui".
std::string uiUri(const Product& product) { return pluginUri(product) + kUiSuffix; }

// Only quotes and backslashes are escaped: a\b becomes "a\\b".
std::string quoted(const char* text) {
    std::string out = "\"";
    for (; *text != '\0'; ++text) {
        if (*text == '"' || *text == '\\') out += '\\';
        out += *text;
    }
    return out + '"';
}

// The shortest decimal that reads back as the same float, so a host's port
// starts with the very value the store holds.
std::string decimal(float value) {
    // Comfortably longer than any float's shortest form.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string out(text, end);
    // to_chars writes 1.0f as "1"; appending ".0" makes Turtle read a decimal, not an integer.
    // Text such as "0.5" or "1e-05" already has a point or an exponent and is kept.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

// Letters are lowercased and every other byte becomes '_', each byte of a multibyte character
// included: "Filter Cutoff" gives "filter_cutoff".
std::string symbolFrom(const char* name) {
    std::string symbol;
    for (; *name != '\0'; ++name) {
        const auto c = static_cast<unsigned char>(*name);
        symbol += std::isalnum(c) != 0 ? static_cast<char>(std::tolower(c)) : '_';
    }
    // A symbol may not begin with a digit: "2nd Osc" gives "_2nd_osc", and an empty name gives
    // "_".
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0])) != 0) symbol.insert(0, "_");
    return symbol;
}

}  // namespace

std::vector<std::string> parameterSymbols(const ParameterTable& parameters) {
    // Seeded with the fixed symbols, so a parameter named "MIDI In" becomes "midi_in_2".
    std::set<std::string> taken{kMidiSymbol, kLeftSymbol, kRightSymbol};
    std::vector<std::string> symbols;
    for (const ParameterRow& row : parameters) {
        const std::string base = symbolFrom(row.name);
        std::string symbol = base;
        // insert fails while the symbol is taken, and numbering starts at 2: two rows named
        // "Level" give "level" and "level_2". If a third name already produced "level_2", the
        // second row gets "level_3".
        for (int n = 2; !taken.insert(symbol).second; ++n) symbol = base + "_" + std::to_string(n);
        symbols.push_back(symbol);
    }
    return symbols;
}

std::string manifestTurtle(const Product& product) {
    // The product name also names the files: Name.so, Name.ttl and Name_ui.so.
    const std::string name = product.name;
    return std::string(kPrefixes) + "<" + pluginUri(product) +
           ">\n"
           "    a lv2:Plugin ;\n"
           "    lv2:binary <" +
           name +
           ".so> ;\n"
           "    rdfs:seeAlso <" +
           name +
           ".ttl> .\n\n"
           "<" +
           uiUri(product) +
           ">\n"
           "    a ui:X11UI ;\n"
           "    ui:binary <" +
           name +
           "_ui.so> ;\n"
           "    lv2:requiredFeature ui:parent, ui:idleInterface ;\n"
           "    lv2:optionalFeature ui:noUserResize, ui:resize, ui:touch ;\n"
           "    lv2:extensionData ui:idleInterface .\n";
}

// Only the minor and micro parts of the version are written.
std::string pluginTurtle(const Product& product, Version version) {
    std::string out = std::string(kPrefixes) + "<" + pluginUri(product) +
                      ">\n"
                      "    a lv2:Plugin, lv2:InstrumentPlugin, doap:Project ;\n"
                      "    doap:name " +
                      quoted(product.name) +
                      " ;\n"
                      "    doap:maintainer [ foaf:name " +
                      quoted(kVendorName) +
                      " ] ;\n"
                      "    doap:license <http://spdx.org/licenses/GPL-3.0-or-later> ;\n"
                      "    lv2:minorVersion " +
                      std::to_string(version.minor) +
                      " ;\n"
                      "    lv2:microVersion " +
                      std::to_string(version.micro) +
                      " ;\n"
                      "    lv2:requiredFeature urid:map ;\n"
                      "    lv2:optionalFeature lv2:hardRTCapable, log:log ;\n"
                      "    lv2:extensionData state:interface ;\n"
                      "    ui:ui <" +
                      uiUri(product) +
                      "> ;\n"
                      "    lv2:port [\n"
                      "        a lv2:InputPort, atom:AtomPort ;\n"
                      "        atom:bufferType atom:Sequence ;\n"
                      "        atom:supports midi:MidiEvent ;\n"
                      "        lv2:designation lv2:control ;\n"
                      "        lv2:index " +
                      std::to_string(kMidiIn) +
                      " ;\n"
                      "        lv2:symbol \"" +
                      kMidiSymbol +
                      "\" ;\n"
                      "        lv2:name \"MIDI In\"\n"
                      "    ] , [\n"
                      "        a lv2:OutputPort, lv2:AudioPort ;\n"
                      "        lv2:index " +
                      std::to_string(kLeftOut) +
                      " ;\n"
                      "        lv2:symbol \"" +
                      kLeftSymbol +
                      "\" ;\n"
                      "        lv2:name \"Left\"\n"
                      "    ] , [\n"
                      "        a lv2:OutputPort, lv2:AudioPort ;\n"
                      "        lv2:index " +
                      std::to_string(kRightOut) +
                      " ;\n"
                      "        lv2:symbol \"" +
                      kRightSymbol +
                      "\" ;\n"
                      "        lv2:name \"Right\"\n"
                      "    ]";
    // Computed once for the whole table, then indexed by each row's index.
    const std::vector<std::string> symbols = parameterSymbols(product.parameters);
    for (const ParameterRow& row : product.parameters) {
        out +=
            " , [\n"
            "        a lv2:InputPort, lv2:ControlPort ;\n"
            "        lv2:index " +
            std::to_string(kFirstParameter + row.index) +
            " ;\n"
            "        lv2:symbol \"" +
            symbols[static_cast<std::size_t>(row.index)] +
            "\" ;\n"
            "        lv2:name " +
            quoted(row.name) +
            " ;\n"
            "        lv2:default " +
            decimal(row.defaultValue) +
            " ;\n"
            "        lv2:minimum 0.0 ;\n"
            "        lv2:maximum 1.0";
        // Rows that have toggle text are declared as on/off ports.
        if (row.place.toggleText != nullptr) out += " ;\n        lv2:portProperty lv2:toggled";
        out += "\n    ]";
    }
    // The final " ." closes the plug-in's statement after its last port.
    return out + " .\n";
}

}  // namespace quorvel::lv2
