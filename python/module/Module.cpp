// The extension module behind `import quorvel`: plug-ins, renders into
// numpy arrays, audio files read back. The Python package adds batches.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "audio/AudioFile.h"
#include "midi/MidiFile.h"
#include "midi/MidiSelection.h"
#include "PlanarBuffer.h"
#include "SharedPlugin.h"
#include "Version.h"

namespace py = pybind11;
using quorvel::SharedPlugin;

namespace {

// Plug-ins and files need not speak UTF-8; Python strings are text.
py::str text(const std::string& bytes) {
    // With the "replace" handler, each invalid byte sequence becomes U+FFFD instead of raising.
    // reinterpret_steal takes over the new reference the decoder returns.
    return py::reinterpret_steal<py::str>(
        PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace"));
}

// Gives the runtime type's bare name, for example "float" for 1.5, for the TypeError messages.
std::string typeName(const py::handle& value) { return py::str(py::type::of(value).attr("__name__")); }

// A number out of range as a message names it: an int of a thousand digits by its size.
std::string numberNamed(const py::handle& value) {
    const std::string digits = py::str(value);
    // The length counts a minus sign if there is one. For example, 10**30 prints 31 characters and
    // is named "of 31 digits", while a 24-character number is shown whole.
    return digits.size() <= 24 ? digits : "of " + std::to_string(digits.size()) + " digits";
}

// An int of any width: ValueError outside low..high, where pybind11's own
// conversion would raise RuntimeError for one wider than 64 bits.
long long boundedInt(const py::handle& value, long long low, long long high, const std::string& what) {
    int overflow = 0;
    // Overflow is reported through the flag, set to 1 or -1, rather than as a Python error. This
    // lets an int wider than 64 bits get the same ValueError as one merely outside low..high.
    const long long whole = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // -1 is a legitimate value, so only a pending Python error marks a failed conversion. That
    // error is rethrown unchanged.
    if (whole == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || whole < low || whole > high)
        throw py::value_error(what + " " + numberNamed(value) + " is out of range");
    return whole;
}

std::string keyText(const py::object& key) {
    // bool is refused first because Python's bool is a subclass of int; without this check, True
    // would name parameter 1.
    if (py::isinstance<py::bool_>(key) || !(py::isinstance<py::int_>(key) || py::isinstance<py::str>(key)))
        throw py::type_error("a parameter is named by its name (str) or index (int), not " + typeName(key));
    if (py::isinstance<py::int_>(key))
        return std::to_string(boundedInt(key, 0, std::numeric_limits<int>::max(), "parameter index"));
    return key.cast<std::string>();
}

double realNumber(const py::handle& value, const char* what) {
    // bool is excluded for the same reason as in keyText: it would otherwise pass as an int.
    if (py::isinstance<py::bool_>(value) || !(py::isinstance<py::float_>(value) || py::isinstance<py::int_>(value)))
        throw py::type_error(std::string(what) + " must be a number, not " + typeName(value));
    // Floats are taken as they are, infinities and NaN included.
    if (py::isinstance<py::float_>(value)) return value.cast<double>();
    // PyLong_AsDouble raises OverflowError for an int beyond double's range, such as 10**400.
    // Because -1.0 is also a valid result, only a pending error marks that case. The error is then
    // cleared and replaced by a ValueError naming the number.
    const double number = PyLong_AsDouble(value.ptr());
    if (number == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        throw py::value_error(std::string(what) + " " + numberNamed(value) + " is out of range");
    }
    return number;
}

int wholeNumber(const py::handle& value, const char* what) {
    if (py::isinstance<py::bool_>(value) || !py::isinstance<py::int_>(value))
        throw py::type_error(std::string(what) + " must be an int, not " + typeName(value));
    // The ±10^9 bound keeps the cast to int lossless. Tighter limits, such as a MIDI key's range,
    // are not checked here.
    return static_cast<int>(boundedInt(value, -1000000000LL, 1000000000LL, what));
}

template <typename Call>
auto valueErrors(Call&& call) {
    try {
        return call();
    } catch (const render::RenderError& error) {
        throw py::value_error(error.what());
    }
}

// bytes, bytearray or memoryview, as bytes() copies them.
std::string copiedBytes(const py::object& value) {
    // Python's bytes() accepts all three types, including a memoryview of any contiguous buffer.
    // The py::bytes to std::string conversion then copies the data once more.
    return py::bytes(py::module_::import("builtins").attr("bytes")(value));
}

quorvel::Song songOf(const py::object& midi) {
    quorvel::Song song{};
    const py::module_ os = py::module_::import("os");
    // Objects with __fspath__, such as pathlib.Path, count as paths, and a str is taken as a path
    // before any other case. os.fspath can return bytes, which is refused because the path is kept
    // as text.
    if (py::isinstance<py::str>(midi) || py::hasattr(midi, "__fspath__")) {
        const py::object path = os.attr("fspath")(midi);
        if (!py::isinstance<py::str>(path)) throw py::type_error("a MIDI file's path must be text");
        song.kind = quorvel::Song::Kind::Path;
        song.path = path.cast<std::string>();
        // A POSIX path cannot contain a zero byte, so one is refused here, before any file is
        // opened.
        if (song.path.find('\0') != std::string::npos) throw py::value_error("a MIDI file's path holds a zero byte");
    } else if (py::isinstance<py::bytes>(midi) || py::isinstance<py::bytearray>(midi) ||
               py::isinstance<py::memoryview>(midi)) {
        song.kind = quorvel::Song::Kind::Bytes;
        const std::string bytes = copiedBytes(midi);
        song.bytes.assign(bytes.begin(), bytes.end());
    } else if (py::isinstance<py::list>(midi) || py::isinstance<py::tuple>(midi)) {
        song.kind = quorvel::Song::Kind::Notes;
        std::size_t number = 0;
        for (const py::handle& item : midi) {
            // Notes are counted from 1, so the third item's fault is reported as "note 3".
            ++number;
            const std::string which = "note " + std::to_string(number);
            // Each note is a four-item sequence that is not a str. For example, (0.5, 60, 100,
            // 1.0) starts at half a second, with key 60 and velocity 100, and lasts one second.
            if (!py::isinstance<py::sequence>(item) || py::isinstance<py::str>(item) || py::len(item) != 4)
                throw py::type_error(which + " must be (start_seconds, key, velocity, length_seconds)");
            const py::sequence note = py::reinterpret_borrow<py::sequence>(item);
            // Each (which + ...).c_str() points into a temporary string. That temporary lives
            // until the end of the whole push_back statement, which is long enough for the
            // converters to use it.
            song.notes.push_back({realNumber(note[0], (which + "'s start").c_str()),
                                  wholeNumber(note[1], (which + "'s key").c_str()),
                                  wholeNumber(note[2], (which + "'s velocity").c_str()),
                                  realNumber(note[3], (which + "'s length").c_str())});
        }
    } else {
        throw py::type_error(
            "midi must be a path, the bytes of a MIDI file, or a list of notes "
            "(start_seconds, key, velocity, length_seconds)");
    }
    return song;
}

std::vector<std::pair<double, double>> pointsOf(const py::handle& given, const std::string& key) {
    // Points are kept in the order given; nothing here sorts them or checks their times.
    if (!py::isinstance<py::sequence>(given) || py::isinstance<py::str>(given))
        throw py::type_error("automation of '" + key + "' must be a list of (seconds, value) points");
    std::vector<std::pair<double, double>> points;
    for (const py::handle& item : given) {
        if (!py::isinstance<py::sequence>(item) || py::isinstance<py::str>(item) || py::len(item) != 2)
            throw py::type_error("automation of '" + key + "' must be a list of (seconds, value) points");
        const py::sequence point = py::reinterpret_borrow<py::sequence>(item);
        points.emplace_back(realNumber(point[0], "a point's time"), realNumber(point[1], "a point's value"));
    }
    return points;
}

// The buffer's memory becomes the array's, freed with it.
py::array_t<float> stereoArray(quorvel::PlanarBuffer&& audio) {
    const auto frames = static_cast<py::ssize_t>(audio.frames());
    // For an empty buffer, release() frees the memory and returns null, so the result is a (2, 0)
    // array with storage of its own.
    float* samples = audio.release();
    if (samples == nullptr) return py::array_t<float>(std::vector<py::ssize_t>{2, 0});
    // The capsule calls std::free once numpy drops the array and every view of it, which matches
    // the malloc-family block release() hands over.
    const py::capsule owner(samples, [](void* memory) { std::free(memory); });
    // Row stride is frames × 4 bytes and sample stride is 4 bytes. For example, 1000 frames gives
    // shape (2, 1000) and strides (4000, 4), with the right channel starting where the left one
    // ends.
    return py::array_t<float>({py::ssize_t{2}, frames},
                              {frames * py::ssize_t{sizeof(float)}, py::ssize_t{sizeof(float)}}, samples, owner);
}

// "1-9,11" as the command line takes it, or numbers: ascending, each once.
std::vector<int> numberList(const py::object& given, int low, int high, const std::string& what) {
    if (py::isinstance<py::str>(given))
        return valueErrors([&] { return render::readNumberList(given.cast<std::string>(), low, high, what); });
    // Sets and frozensets are accepted because the numbers are sorted afterwards, so iteration
    // order does not matter.
    if (!py::isinstance<py::sequence>(given) && !py::isinstance<py::set>(given) &&
        !py::isinstance<py::frozenset>(given))
        throw py::type_error(what + " must be a list of numbers or text such as \"1-9,11\", not " + typeName(given));
    std::vector<int> numbers;
    for (const py::handle& item : given) {
        if (py::isinstance<py::bool_>(item) || !py::isinstance<py::int_>(item))
            throw py::type_error(what + " must hold ints, not " + typeName(item));
        // Dropping the last character names a single item: "channels" becomes "channel", so an
        // out-of-range value reads "channel 17 is out of range".
        numbers.push_back(static_cast<int>(boundedInt(item, low, high, what.substr(0, what.size() - 1))));
    }
    if (numbers.empty()) throw py::value_error(what + " must name at least one");
    // Sorting and then removing duplicates turns [3, 1, 3] into [1, 3].
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::optional<double> optionalNumber(const py::object& value, const char* what) {
    // None switches the option off rather than meaning zero.
    if (value.is_none()) return std::nullopt;
    return realNumber(value, what);
}

// Every option of a render, by the names render and render_many's jobs share.
struct RenderArguments {
    // The options are kept as Python objects, so each one is converted later with its own keyword
    // in any error message.
    py::object rate, block, tail, automate, preroll, maxLength, tempo, channels, tracks, gain, normalize;
    bool allowSilence, allowEffect;
};

quorvel::RenderRequest requestOf(const py::object& midi, const RenderArguments& given) {
    // The song is converted first, so a bad midi argument is reported before any bad option.
    quorvel::RenderRequest request{songOf(midi), {}, {}};
    render::RenderRequest& settings = request.settings;
    settings.render.sampleRate = realNumber(given.rate, "rate");
    settings.render.blockSize = wholeNumber(given.block, "block");
    settings.render.maxTailSeconds = realNumber(given.tail, "tail");
    settings.render.prerollSeconds = realNumber(given.preroll, "preroll");
    settings.maxLengthSeconds = realNumber(given.maxLength, "max_length");
    settings.tempo = realNumber(given.tempo, "tempo");
    if (!given.channels.is_none()) {
        // Channels form a 16-bit mask with channel n at bit n-1, so [1, 10] gives 0x0201. When
        // channels is None, whatever mask the settings start with stays.
        settings.selection.channels = 0;
        for (int channel : numberList(given.channels, 1, 16, "channels"))
            settings.selection.channels = static_cast<std::uint16_t>(settings.selection.channels | 1u << (channel - 1));
    }
    if (!given.tracks.is_none()) settings.selection.tracks = numberList(given.tracks, 1, 65535, "tracks");
    settings.selection.tracksName = "tracks";
    settings.selection.tracksListed = "";
    settings.selection.maxLengthName = "max_length";
    settings.gainDecibels = optionalNumber(given.gain, "gain");
    settings.normalizeDecibels = optionalNumber(given.normalize, "normalize");
    settings.allowSilence = given.allowSilence;
    settings.allowEffect = given.allowEffect;
    const py::object& automate = given.automate;
    if (!automate.is_none()) {
        if (!py::isinstance<py::dict>(automate)) throw py::type_error("automate must be a dict of parameter to points");
        // Entries are appended in the dict's insertion order. Each key goes through keyText, so an
        // int key 3 is stored as "3".
        for (const auto& [key, points] : py::reinterpret_borrow<py::dict>(automate)) {
            const std::string name = keyText(py::reinterpret_borrow<py::object>(key));
            request.automation.emplace_back(name, pointsOf(points, name));
        }
    }
    return request;
}

// The options as the package passes them: a dict holding every one.
RenderArguments argumentsOf(const py::dict& options) {
    // Indexing the dict raises KeyError for a missing option, so the caller must supply every key
    // listed here.
    const auto at = [&](const char* name) { return py::reinterpret_borrow<py::object>(options[name]); };
    return {at("rate"),
            at("block"),
            at("tail"),
            at("automate"),
            at("preroll"),
            at("max_length"),
            at("tempo"),
            at("channels"),
            at("tracks"),
            at("gain"),
            at("normalize"),
            py::cast<bool>(at("allow_silence")),
            py::cast<bool>(at("allow_effect"))};
}

py::array_t<float> renderMidi(SharedPlugin& plugin, const py::object& midi, const py::dict& options) {
    const quorvel::RenderRequest request = requestOf(midi, argumentsOf(options));
    quorvel::Rendered rendered;
    {
        // All Python objects have been converted by this point. The GIL is therefore dropped only
        // around the render, so other Python threads run meanwhile.
        const py::gil_scoped_release released;
        rendered = plugin.render(request);
    }
    const py::module_ warnings = py::module_::import("warnings");
    for (const std::string& warning : rendered.warnings)
        warnings.attr("warn")(text(warning), py::arg("stacklevel") = 2);
    // The rendered samples move into the array without being copied.
    return stereoArray(std::move(rendered.audio));
}

void checkMidi(SharedPlugin& plugin, const py::object& midi, const py::dict& options) {
    const quorvel::RenderRequest request = requestOf(midi, argumentsOf(options));
    // The release lasts to the end of the function, so check() runs without the GIL.
    const py::gil_scoped_release released;
    plugin.check(request);
}

std::string pathText(const py::object& path, const char* what) {
    // os.fspath accepts str, bytes and path-like objects. A bytes result is refused below.
    const py::object given = py::module_::import("os").attr("fspath")(path);
    if (!py::isinstance<py::str>(given)) throw py::type_error(std::string(what) + " must be text");
    std::string result = given.cast<std::string>();
    if (result.find('\0') != std::string::npos) throw py::value_error(std::string(what) + " holds a zero byte");
    return result;
}

std::vector<unsigned char> bytesOf(const py::object& value) {
    if (!(py::isinstance<py::bytes>(value) || py::isinstance<py::bytearray>(value) ||
          py::isinstance<py::memoryview>(value)))
        throw py::type_error("state must be bytes");
    // The contents are copied before the caller releases the GIL, since the Python object cannot
    // be read without it.
    const std::string bytes = copiedBytes(value);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

PYBIND11_MODULE(_quorvel, m) {
    m.doc() = "Plug-ins rendered into numpy arrays; see the quorvel package.";
    m.attr("__version__") = QUORVEL_VERSION;

    // The exception object is static, so it outlives module setup and can be used from the
    // translator lambda. Because its Python base is RuntimeError, an except RuntimeError catches
    // it.
    static py::exception<render::RenderError> renderError(m, "RenderError", PyExc_RuntimeError);
    // Catch clauses are tried in order, so MidiFileError gets its own clause even where a later
    // clause would also match it. Exceptions matching no clause fall through to pybind11's other
    // translators.
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) std::rethrow_exception(raised);
        } catch (const render::MidiFileError& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (const render::RenderError& error) {
            renderError(error.what());
        } catch (const quorvel::InputError& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        }
    });

    py::class_<hosting::ParameterInfo>(m, "Parameter", "One parameter as the plug-in reports it.")
        .def_readonly("index", &hosting::ParameterInfo::index)
        .def_property_readonly("name", [](const hosting::ParameterInfo& p) { return text(p.name); })
        .def_readonly("value", &hosting::ParameterInfo::value)
        .def_property_readonly(
            "display", [](const hosting::ParameterInfo& p) { return text(p.display); },
            "The value as the plug-in writes it, with its unit")
        .def_property_readonly("label", [](const hosting::ParameterInfo& p) { return text(p.label); })
        .def_property_readonly(
            "symbol", [](const hosting::ParameterInfo& p) { return text(p.symbol); },
            "A second name, unique in the plug-in, where the format has one (an LV2 port's symbol, a CLAP "
            "parameter's module/name); empty otherwise")
        .def_readonly("minimum", &hosting::ParameterInfo::minimum)
        .def_readonly("maximum", &hosting::ParameterInfo::maximum)
        .def("__repr__", [](const hosting::ParameterInfo& p) {
            return py::str("Parameter({}, {!r}, {}, {!r})").format(p.index, text(p.name), p.value, text(p.display));
        });

    py::class_<SharedPlugin>(m, "_Plugin", "A VST 2 instrument (or an LV2 one on Linux), loaded into this process.")
        .def(py::init([](const py::object& path) {
                 // The path is converted while the GIL is held; only the load runs without it.
                 const std::string where = pathText(path, "a plug-in's path");
                 const py::gil_scoped_release released;
                 return std::make_unique<SharedPlugin>(where);
             }),
             py::arg("path"))
        .def_property_readonly("path", [](SharedPlugin& p) { return text(p.path()); })
        .def_property_readonly("name", [](SharedPlugin& p) { return text(p.name()); })
        .def_property_readonly("vendor", [](SharedPlugin& p) { return text(p.vendor()); })
        .def_property_readonly("parameters", &SharedPlugin::parameters, py::call_guard<py::gil_scoped_release>())
        .def("__getitem__",
             [](SharedPlugin& p, const py::object& key) {
                 // The key is converted first because keyText touches Python objects. Only the
                 // plug-in call runs with the GIL released; the same pattern holds in the other
                 // methods.
                 const std::string name = keyText(key);
                 const py::gil_scoped_release released;
                 return valueErrors([&] { return p.parameter(name); });
             })
        .def("__setitem__",
             [](SharedPlugin& p, const py::object& key, const py::object& value) {
                 const std::string name = keyText(key);
                 // The value is checked before the GIL is released, so a bad value never reaches
                 // the plug-in.
                 const double number = realNumber(value, "a parameter's value");
                 const py::gil_scoped_release released;
                 valueErrors([&] { p.setParameter(name, number); });
             })
        .def_property(
            "state",
            [](SharedPlugin& p) {
                std::vector<unsigned char> state;
                {
                    const py::gil_scoped_release released;
                    state = p.state();
                }
                // The state is fetched without the GIL, and the bytes object is built after the
                // GIL is taken back.
                return py::bytes(reinterpret_cast<const char*>(state.data()), state.size());
            },
            [](SharedPlugin& p, const py::object& value) {
                // The bytes are copied into a C++ vector first, because the Python object cannot
                // be read once the GIL is released.
                const std::vector<unsigned char> bytes = bytesOf(value);
                const py::gil_scoped_release released;
                valueErrors([&] { p.setState(bytes); });
            },
            "The plug-in's state as the bytes of a program preset (.fxp) file")
        .def(
            "load_preset",
            [](SharedPlugin& p, const py::object& path) {
                const std::string where = pathText(path, "a preset's path");
                const py::gil_scoped_release released;
                p.loadPreset(where);
            },
            py::arg("path"))
        .def(
            "save_preset",
            [](SharedPlugin& p, const py::object& path) {
                const std::string where = pathText(path, "a preset's path");
                const py::gil_scoped_release released;
                p.savePreset(where);
            },
            py::arg("path"))
        .def("_render", &renderMidi, py::arg("midi"), py::arg("options"))
        .def("_check", &checkMidi, py::arg("midi"), py::arg("options"),
             "Refuses what _render would refuse in its arguments, without rendering")
        .def_property_readonly(
            "_replay",
            [](SharedPlugin& p) {
                quorvel::SharedPlugin::Replay replay;
                {
                    const py::gil_scoped_release released;
                    replay = p.replay();
                }
                // A replay without a preset gives None in the tuple's first place.
                const py::object preset =
                    replay.preset ? py::object(py::bytes(reinterpret_cast<const char*>(replay.preset->data()),
                                                         replay.preset->size()))
                                  : py::object(py::none());
                // Through pybind11/stl.h, the values become a Python list of (index, value)
                // tuples.
                return py::make_tuple(preset, replay.values);
            },
            "What a fresh instance is given: (the last state or preset, or None; [(index, value)] set since)")
        .def("__repr__", [](SharedPlugin& p) { return py::str("Plugin({!r})").format(text(p.path())); });

    m.def(
        "read_audio",
        [](const py::object& path) {
            // The file is read into the buffer without the GIL. Its memory then becomes the
            // array's, as with a render.
            const std::string where = pathText(path, "an audio file's path");
            quorvel::PlanarBuffer audio;
            {
                const py::gil_scoped_release released;
                render::copyAudioFile(where, audio);
            }
            return stereoArray(std::move(audio));
        },
        py::arg("path"), "A stereo audio file's samples, float32 of shape (2, frames)");
}
