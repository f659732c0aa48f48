/*
 * Runs the quorvel-render tool for tests and builds its inputs. A scratch directory is made once
 * per test program, on first use, and removed when that program exits; every helper names its
 * files inside it. runTool goes through the shell and waits for the tool, while startTool spawns
 * the tool directly and returns its process id at once. Both send standard output and errors to
 * the same two scratch files, so those files hold only the latest run's text. The remaining
 * helpers turn a testhost::Script into MIDI file bytes and read a stereo WAV back into left and
 * right samples.
 */
#include "ToolHarness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "MidiBytes.h"
#include "hosting/vst2/PluginLibrary.h"

extern char** environ;

namespace toolharness {

namespace {

// Single quotes keep spaces and shell characters in paths and arguments within one word.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

namespace {

// mkdtemp replaces the X's in place, so this array holds the made directory's name for
// removeScratch as well.
char scratchPath[] = "/tmp/quorvel-render-test-XXXXXX";
// The process that made the directory, set once in scratchDir.
pid_t scratchOwner = 0;

// Only by the test program itself, not by a child of it that exits.
void removeScratch() {
    // A forked child inherits the atexit handler, and only this process-id check keeps the child
    // from removing the directory.
    if (getpid() != scratchOwner) return;
    std::error_code ignored;
    std::filesystem::remove_all(scratchPath, ignored);
}

}  // namespace

// Gone with the test program, so runs leave nothing in the temporary folder.
std::string scratchDir() {
    // The function-local static makes the directory once, at the first call, and registers its
    // removal at that point.
    static const std::string dir = [] {
        const std::string made(mkdtemp(scratchPath));
        scratchOwner = getpid();
        std::atexit(removeScratch);
        return made;
    }();
    return dir;
}

std::string scratch(const std::string& name) { return scratchDir() + "/" + name; }

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ToolRun runTool(const std::vector<std::string>& arguments, const std::string& environment) {
    // The environment text, such as variable assignments, comes before the program on the shell
    // line; an empty one leaves only a space.
    std::string command = environment + " " + quoted(vst2::besideExecutable("quorvel-render"));
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    const std::string out = scratch("stdout.txt"), err = scratch("stderr.txt");
    command += " >" + quoted(out) + " 2>" + quoted(err);
    const int raw = std::system(command.c_str());
    // A run ended by a signal reports status -1. The fields are status, standard error and
    // standard output.
    return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(err), readText(out)};
}

pid_t startTool(const std::vector<std::string>& arguments) {
    const std::string program = vst2::besideExecutable("quorvel-render");
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    // Every signal returns to its default handling in the child, whatever the test program ignores
    // or catches.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, scratch("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, scratch("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = -1;
    // argv points into words, which lives until the spawn has returned; a failed spawn gives -1.
    if (posix_spawn(&child, program.c_str(), &files, &attributes, argv.data(), environ) != 0) child = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return child;
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> scratchFilesWith(const std::string& text) {
    std::vector<std::string> found;
    DIR* dir = opendir(scratchDir().c_str());
    // Collects bare entry names, not paths, for entries whose name contains the text.
    while (dirent* entry = readdir(dir))
        if (std::string(entry->d_name).find(text) != std::string::npos) found.push_back(entry->d_name);
    closedir(dir);
    return found;
}

std::vector<unsigned char> scriptEvents(const testhost::Script& script) {
    using namespace midibytes;
    // Starts with a tempo of 500000 µs a quarter, which is 120 BPM.
    Bytes events = tempo(0, 500000);
    int last = 0;
    for (const testhost::ScriptEvent& event : script.events) {
        // Status-0 entries are not MIDI and are left out; their frames do not count toward the
        // next delta.
        if (event.status == 0) continue;
        // The frame difference is written as the tick delta unchanged, one frame to one tick.
        events = events + varLen(static_cast<std::uint32_t>(event.frame - last)) +
                 Bytes{event.status, event.data1, event.data2};
        last = event.frame;
    }
    return events;
}

std::vector<unsigned char> scriptMidi(const testhost::Script& script) {
    using namespace midibytes;
    return header(1, 1, kScriptTicksPerQuarter) + track(scriptEvents(script));
}

void writeMidi(const std::string& path, const testhost::Script& script) {
    midibytes::writeFile(path, scriptMidi(script));
}

testhost::Script midiOnly(const testhost::Script& script) {
    testhost::Script plain{{}, {512}, 0};
    for (const testhost::ScriptEvent& event : script.events)
        if (event.status != 0) plain.events.push_back(event);
    // The length ends one frame after the last MIDI event.
    plain.totalFrames = plain.events.back().frame + 1;
    return plain;
}

testhost::Rendered readWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    testhost::Rendered rendered;
    // An unreadable file gives empty channels.
    if (file == nullptr) return rendered;
    // Frames are read as two interleaved channels and split into left and right.
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    for (std::size_t i = 0; i < interleaved.size(); i += 2) {
        rendered.left.push_back(interleaved[i]);
        rendered.right.push_back(interleaved[i + 1]);
    }
    return rendered;
}

}  // namespace toolharness
