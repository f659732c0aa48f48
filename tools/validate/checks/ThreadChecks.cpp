// A second thread at work while the audio thread renders, as in every host:
// parameters from automation or a control surface, an editor opened and closed.
#include <atomic>
#include <string>
#include <thread>

#include "Check.h"
#include "HostWindow.h"
#include "Notes.h"
#include "Subject.h"

namespace validate {

using namespace vst2;

namespace {

// Runs work on a second thread until finished; a check failing there fails
// the check when it is finished. Joined even when the first thread throws.
class SecondThread {
public:
    // The thread starts at once and calls work again and again until stopping is set. The lambda
    // captures this, so it reads stopping and error. Declaring thread after both members means
    // they are built before the thread can touch them.
    template <typename Work>
    explicit SecondThread(Work work)
        : thread([this, work]() mutable {
              // Only CheckFailed is caught and kept. Any other exception leaving the thread
              // function ends the program through std::terminate.
              try {
                  while (!stopping.load(std::memory_order_relaxed)) work();
              } catch (const CheckFailed& failure) {
                  // Written on the second thread and read in finish only after join, so the join
                  // orders the write before the read.
                  error = failure.what();
              }
          }) {}
    // A std::thread that is still joinable when destroyed terminates the program. Joining here
    // lets a throw on the first thread unwind safely.
    ~SecondThread() { join(); }

    // Only finish turns a failure on the second thread into a failure of the check. The destructor
    // only stops and joins.
    void finish() {
        join();
        require(error.empty(), error);
    }

private:
    // A relaxed load is enough because join synchronizes the threads. The flag is checked only
    // between calls, so a work call already running completes first.
    std::atomic<bool> stopping{false};
    std::string error;
    std::thread thread;

    void join() {
        stopping = true;
        // After the first join, joinable is false, so finish followed by the destructor joins only
        // once.
        if (thread.joinable()) thread.join();
    }
};

void parametersFromSecondThread(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 256);
    std::mt19937 random(static_cast<unsigned>(context.random()));
    const int count = instance.parameterCount();
    // Skipping here keeps the modulo below from dividing by zero.
    if (count == 0) throw CheckSkipped("has no parameters");
    SecondThread setter([&instance, &random, count]() {
        // With count 8 and a draw of 1234567, the remainder is 7, so parameter 7 is set and then
        // read back.
        const int index = static_cast<int>(random() % static_cast<unsigned>(count));
        instance.setParameter(index, std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
        instance.getParameter(index);
    });
    // Notes are played on this thread, from context.random, while the setter draws from its own
    // engine.
    playNotes(instance, context.random, 500, 256, "while a second thread sets parameters");
    setter.finish();
}

// The roles are swapped here: rendering runs on the second thread, and the editor opens, idles and
// closes on this thread, where the window is pumped.
void editorWhileRendering(CheckContext& context) {
    Instance instance(context.subject);
    if (!instance.hasEditor()) throw CheckSkipped("has no editor");
    HostWindow window;
    instance.start(44100.0, 256);
    // Atomic because the audio thread increments it, and it is read here after finish.
    std::atomic<int> blocks{0};
    std::mt19937 random(static_cast<unsigned>(context.random()));
    NotePlayer notes(1000);
    SecondThread audio([&instance, &random, &notes, &blocks]() {
        instance.sendMidi(notes.next(random, 256));
        instance.render(256, "while the editor opens and closes");
        ++blocks;
    });
    for (int round = 0; round < context.scaled(1); ++round) {
        instance.dispatch(effEditOpen, 0, 0, window.parent());
        for (int idle = 0; idle < 10; ++idle) {
            instance.dispatch(effEditIdle);
            window.pump();
        }
        instance.dispatch(effEditClose);
        window.pump();
    }
    audio.finish();
    // stopping is tested before the first call as well. An audio thread that never got to run
    // before finish would leave this at 0, and that counts as a failure, not a pass.
    require(blocks > 0, "the audio thread rendered nothing");
}

void closeWithEditorOpen(CheckContext& context) {
    Instance instance(context.subject);
    if (!instance.hasEditor()) throw CheckSkipped("has no editor");
    HostWindow window;
    instance.start(44100.0, 512);
    instance.dispatch(effEditOpen, 0, 0, window.parent());
    instance.dispatch(effEditIdle);
    window.pump();
    // The instance is closed while its editor is still open, with no effEditClose, and the window
    // is pumped afterwards.
    instance.close();
    window.pump();
}

// For example, left 0, right 400, top 0, bottom 300 counts as sized. A rect where right equals
// left does not.
bool sized(const ERect* rect) { return rect != nullptr && rect->right > rect->left && rect->bottom > rect->top; }

// Hosts ask for the size to make the editor's window before they open it.
void editorSize(CheckContext& context) {
    Instance instance(context.subject);
    if (!instance.hasEditor()) throw CheckSkipped("has no editor");
    HostWindow window;
    // A plug-in that writes nothing leaves this null, and sized rejects a null rect.
    ERect* rect = nullptr;
    instance.dispatch(effEditGetRect, 0, 0, &rect);
    if (sized(rect)) return;
    instance.dispatch(effEditOpen, 0, 0, window.parent());
    // Reset so that the pointer from the first query cannot pass for an answer to the second.
    rect = nullptr;
    instance.dispatch(effEditGetRect, 0, 0, &rect);
    const bool sizedWhenOpen = sized(rect);
    // The editor is closed before require, so a failure does not leave it open.
    instance.dispatch(effEditClose);
    window.pump();
    require(sizedWhenOpen, "flagged as having an editor but gives no editor size, before opening it or after");
    context.warn("gives its editor's size only once the editor is open; hosts ask before, to make its window");
}

}  // namespace

void addThreadChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"threads.parameters-from-second-thread", 9, parametersFromSecondThread},
                                });
}

void addEditorChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"editor.size", 1, editorSize},
                                    {"editor.close-plug-in-with-editor-open", 8, closeWithEditorOpen},
                                    {"editor.open-idle-close-while-rendering", 10, editorWhileRendering},
                                });
}

}  // namespace validate
