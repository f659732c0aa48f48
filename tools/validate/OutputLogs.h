// What the plug-in prints during a run, kept apart from the verdicts: a file
// for each check that printed anything, named after the check, and the last
// lines of each to show under a failure.
#pragma once

#include <cstddef>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace validate {

class OutputLogs {
public:
    static constexpr std::size_t kLastLines = 5;
    // Beyond this a check's file is cut; its last lines are still kept.
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

    // The files go into folder, where this run's checks' files of an earlier
    // run are removed; an empty folder means a new one in the system's
    // temporary folder, made when something is first printed.
    OutputLogs(std::string folder, std::vector<std::string> checkNames);

    void add(int check, const char* bytes, std::size_t size);
    // The last lines, an unfinished one too, each cut to a readable length.
    std::vector<std::string> lastLines(int check) const;
    // The check's file, or empty when it printed nothing.
    std::string file(int check) const;
    // The folder, or empty while nothing was kept there.
    std::string folderUsed() const { return anyFile ? folder : std::string(); }

private:
    struct Kept {
        std::deque<std::string> lines;
        std::string unfinished;
        std::size_t bytes = 0;
    };
    std::string folder;
    std::vector<std::string> names;
    std::vector<Kept> kept;
    std::ofstream open;
    int openCheck = -1;
    bool anyFile = false;
    bool failed = false;  // the folder or a file could not be made: said once, then only lines are kept

    void keepLines(Kept& check, const char* bytes, std::size_t size);
    void writeFile(int check, const char* bytes, std::size_t size);
    std::string pathOf(int check) const;
    bool makeFolder();
};

}  // namespace validate
