// The process's locale belongs to the host: a plug-in must leave it as it
// was, and write its numbers, in texts and state, the same under a host that
// set its user's locale with a decimal comma.
#include <clocale>
#include <cstring>
#include <string>

#include "Check.h"
#include "GuardedText.h"
#include "Notes.h"
#include "Subject.h"

namespace validate {

using namespace vst2;

namespace {

std::string currentLocale() {
    // A null name only asks for the locale and changes nothing; a null answer becomes an empty
    // string.
    const char* name = std::setlocale(LC_ALL, nullptr);
    return name != nullptr ? name : "";
}

// The locale for as long as it lives, then the one before. Nothing the
// validator writes may happen meanwhile: it would have a decimal comma too.
class LocaleSwitch {
public:
    // The current name is kept before switching. If the switch fails the locale stays as it was,
    // and the destructor sets the old name back anyway. Copying is deleted so the locale is
    // restored once only.
    explicit LocaleSwitch(const std::string& name) : previous(currentLocale()) { std::setlocale(LC_ALL, name.c_str()); }
    ~LocaleSwitch() { std::setlocale(LC_ALL, previous.c_str()); }
    LocaleSwitch(const LocaleSwitch&) = delete;
    LocaleSwitch& operator=(const LocaleSwitch&) = delete;

private:
    std::string previous;
};

// The name of an installed locale that writes a decimal comma; empty when none is.
std::string decimalCommaLocale() {
    // These are POSIX and Windows spellings. The first one that can be set and writes a comma
    // wins.
    static const char* const kCandidates[] = {"de_DE.UTF-8", "de_DE.utf8",          "de_DE",       "fr_FR.UTF-8",
                                              "fr_FR.utf8",  "nl_NL.UTF-8",         "es_ES.UTF-8", "it_IT.UTF-8",
                                              "ru_RU.UTF-8", "German_Germany.1252", "de-DE"};
    const std::string previous = currentLocale();
    std::string found;
    for (const char* name : kCandidates) {
        // A null answer means this name is not installed, and the locale is unchanged.
        if (std::setlocale(LC_ALL, name) == nullptr) continue;
        // decimal_point is read while the candidate is in force. The old locale is then set back
        // before deciding, so it is restored whether or not this candidate matches.
        const bool comma = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
        std::setlocale(LC_ALL, previous.c_str());
        if (comma) {
            found = name;
            break;
        }
    }
    return found;
}

// Fails naming the step after which the locale is no longer the one before, giving it back first.
void requireKept(const std::string& before, const std::string& step) {
    const std::string now = currentLocale();
    if (now == before) return;
    // The old locale is set back before throwing, so later checks do not run under the changed
    // one.
    std::setlocale(LC_ALL, before.c_str());
    throw CheckFailed(step + " changed the process's locale from \"" + before + "\" to \"" + now + "\"");
}

void localeKept(CheckContext& context) {
    const std::string before = context.subject.localeBeforeLoad();
    require(context.subject.localeAfterLoad() == before, "loading the library changed the process's locale from \"" +
                                                             before + "\" to \"" + context.subject.localeAfterLoad() +
                                                             "\"");
    // Changed in an earlier check: given back, to find which step changes it.
    const std::string earlier = currentLocale();
    std::setlocale(LC_ALL, before.c_str());
    Instance instance(context.subject);
    requireKept(before, "making and opening an instance");
    instance.start(44100.0, 512);
    playNotes(instance, context.random, 4, 512);
    requireKept(before, "switching on and rendering");
    for (int i = 0; i < instance.parameterCount(); ++i) {
        GuardedText text(kVstMaxParamStrLen);
        instance.dispatch(effGetParamDisplay, i, 0, text.data());
    }
    requireKept(before, "writing the parameters' texts");
    // The chunk pointer is discarded; only whether writing the chunk changes the locale matters
    // here.
    if (instance.hasChunks()) {
        void* chunk = nullptr;
        instance.dispatch(effGetChunk, 0, 0, &chunk);
    }
    requireKept(before, "writing a chunk");
    instance.close();
    requireKept(before, "closing the instance");
    // An earlier check's change is reported only once every step here has kept the locale.
    require(earlier == before,
            "an earlier check changed the process's locale from \"" + before + "\" to \"" + earlier + "\"");
}

std::vector<std::string> displays(Instance& instance, const std::vector<float>& values) {
    std::vector<std::string> texts;
    // The result is ordered by parameter, then by value: text i * values.size() + v.
    for (int i = 0; i < instance.parameterCount(); ++i)
        for (float value : values) {
            instance.setParameter(i, value);
            GuardedText text(kVstMaxParamStrLen);
            instance.dispatch(effGetParamDisplay, i, 0, text.data());
            // A text with a problem is stored as empty, so a plug-in that fails under both locales
            // is not reported as differing.
            texts.push_back(text.problem().empty() ? text.text() : "");
        }
    return texts;
}

std::vector<unsigned char> programChunk(Instance& instance) {
    void* data = nullptr;
    // Index 1 asks for the current program's chunk rather than the whole bank.
    const VstIntPtr size = instance.dispatch(effGetChunk, 1, 0, &data);
    // The size must be positive and under 1 GiB. The bytes are copied out so they can still be
    // compared after later calls.
    require(size > 0 && size < (VstIntPtr(1) << 30) && data != nullptr, "gives no program chunk");
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

// The parameters after the chunk comes back over other values.
std::vector<float> restored(CheckContext& context, Instance& instance, std::vector<unsigned char> chunk) {
    for (int i = 0; i < instance.parameterCount(); ++i) instance.setParameter(i, context.unit());
    // The chunk is set after the parameters are moved, so the values read back must come from the
    // chunk.
    instance.dispatch(effSetChunk, 1, static_cast<VstIntPtr>(chunk.size()), chunk.data());
    std::vector<float> values;
    for (int i = 0; i < instance.parameterCount(); ++i) values.push_back(instance.getParameter(i));
    return values;
}

// State first, where a difference loses a user's work; then the texts shown.
void decimalComma(CheckContext& context) {
    const std::string comma = decimalCommaLocale();
    if (comma.empty()) throw CheckSkipped("no locale with a decimal comma is installed here (such as de_DE.UTF-8)");
    Instance instance(context.subject);
    if (instance.hasChunks()) {
        // The parameters are moved away from their defaults so the chunk carries non-default
        // values.
        for (int i = 0; i < instance.parameterCount(); ++i) instance.setParameter(i, context.unit());
        const std::vector<unsigned char> plain = programChunk(instance);
        std::vector<unsigned char> local;
        {
            // The switch is scoped to the one call. The require below builds its message after the
            // locale is back, so the validator's own numbers keep a point.
            LocaleSwitch switched(comma);
            local = programChunk(instance);
        }
        require(local == plain, "the program chunk written under " + comma +
                                    " differs from the one written under the C locale: a project saved on one "
                                    "computer may not load on another");
        const std::vector<float> expected = restored(context, instance, plain);
        std::vector<float> found;
        {
            LocaleSwitch switched(comma);
            // Both restores use the same chunk written under the C locale; only the locale
            // differs.
            found = restored(context, instance, plain);
        }
        for (std::size_t i = 0; i < expected.size(); ++i)
            require(std::memcmp(&expected[i], &found[i], sizeof(float)) == 0,
                    "a program chunk given back under " + comma + " sets " +
                        instance.describeParameter(static_cast<int>(i)) + " to " + std::to_string(found[i]) +
                        ", under the C locale to " + std::to_string(expected[i]));
    }
    const std::vector<float> values = {0.0f, 0.37f, 1.0f, context.unit()};
    const std::vector<std::string> plain = displays(instance, values);
    std::vector<std::string> local;
    {
        LocaleSwitch switched(comma);
        local = displays(instance, values);
    }
    for (int i = 0; i < instance.parameterCount(); ++i)
        for (std::size_t v = 0; v < values.size(); ++v) {
            // For example, parameter 2 at the second value is text 2 * 4 + 1 = 9.
            const std::size_t at = static_cast<std::size_t>(i) * values.size() + v;
            if (plain[at] == local[at]) continue;
            context.warn("display of " + instance.describeParameter(i) + " at " + std::to_string(values[v]) + " is \"" +
                         plain[at] + "\" under the C locale but \"" + local[at] + "\" under " + comma);
            // The loop stops at the first value that differs, so each parameter gets at most one
            // warning.
            break;
        }
}

}  // namespace

void addLocaleChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"locale.left-as-it-was", 2, localeKept},
                                    {"locale.decimal-comma", 4, decimalComma},
                                });
}

}  // namespace validate
