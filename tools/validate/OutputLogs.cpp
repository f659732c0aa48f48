/*
 * Keeps each check's printed bytes in two ways. keepLines holds its last kLastLines complete lines
 * and the unfinished one, each cut at kShownLength characters. writeFile appends the same bytes to
 * the check's log file, cut at kMaxFileBytes. One ofstream is shared and reopened whenever the
 * output moves to another check, and the folder is made only at the first write. Once the folder
 * or a file cannot be made, failed stops every later write and file returns empty, while lines are
 * still kept.
 */
#include "OutputLogs.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace validate {

namespace {

constexpr std::size_t kShownLength = 300;

}  // namespace

OutputLogs::OutputLogs(std::string folder, std::vector<std::string> checkNames)
    : folder(std::move(folder)), names(std::move(checkNames)), kept(names.size()) {
    // An empty folder will be a new, randomly named one, so there is nothing from an earlier run
    // to remove.
    if (this->folder.empty()) return;
    std::error_code ignored;
    // Errors are ignored: a file that is not there is the usual case.
    for (std::size_t i = 0; i < names.size(); ++i) std::filesystem::remove(pathOf(static_cast<int>(i)), ignored);
}

void OutputLogs::add(int check, const char* bytes, std::size_t size) {
    // Out-of-range checks and empty writes are dropped, so an empty write opens no file.
    if (check < 0 || static_cast<std::size_t>(check) >= kept.size() || size == 0) return;
    keepLines(kept[static_cast<std::size_t>(check)], bytes, size);
    writeFile(check, bytes, size);
}

void OutputLogs::keepLines(Kept& check, const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != '\n') {
            // Characters past kShownLength are dropped, but the line still ends at its newline; a
            // 1000-character line is kept as its first 300.
            if (check.unfinished.size() < kShownLength) check.unfinished += bytes[i];
            continue;
        }
        // "\r\n" endings lose the '\r'.
        if (!check.unfinished.empty() && check.unfinished.back() == '\r') check.unfinished.pop_back();
        check.lines.push_back(std::move(check.unfinished));
        check.unfinished.clear();
        // Complete lines are capped at kLastLines, oldest first out.
        if (check.lines.size() > kLastLines) check.lines.pop_front();
    }
}

void OutputLogs::writeFile(int check, const char* bytes, std::size_t size) {
    Kept& of = kept[static_cast<std::size_t>(check)];
    if (failed || of.bytes >= kMaxFileBytes) return;
    if (openCheck != check) {
        open.close();
        openCheck = -1;
        // A check's file is opened once; later output of it, after another
        // check's, is added.
        const std::ios::openmode mode = std::ios::binary | (of.bytes > 0 ? std::ios::app : std::ios::trunc);
        if (!makeFolder()) return;
        open.open(pathOf(check), mode);
        if (!open) {
            std::fprintf(stderr, "quorvel-validate: cannot write the plug-in's output to '%s'\n",
                         pathOf(check).c_str());
            failed = true;
            return;
        }
        openCheck = check;
        anyFile = true;
    }
    // room is above zero, since the early return lets through only of.bytes < kMaxFileBytes; with
    // 100 bytes of room and 250 given, 100 are written and the cut notice follows.
    const std::size_t room = kMaxFileBytes - of.bytes;
    open.write(bytes, static_cast<std::streamsize>(size < room ? size : room));
    of.bytes += size < room ? size : room;
    if (of.bytes >= kMaxFileBytes)
        open << "\n[cut here: the check printed more than " << kMaxFileBytes / (1024 * 1024) << " MB]\n";
    open.flush();
}

std::vector<std::string> OutputLogs::lastLines(int check) const {
    const Kept& of = kept.at(static_cast<std::size_t>(check));
    std::vector<std::string> lines(of.lines.begin(), of.lines.end());
    if (!of.unfinished.empty()) lines.push_back(of.unfinished);
    // With five complete lines and an unfinished one, the oldest complete line goes, so at most
    // kLastLines come back.
    if (lines.size() > kLastLines) lines.erase(lines.begin());
    return lines;
}

std::string OutputLogs::file(int check) const {
    return kept.at(static_cast<std::size_t>(check)).bytes > 0 && !failed ? pathOf(check) : std::string();
}

std::string OutputLogs::pathOf(int check) const {
    return (std::filesystem::path(folder) / (names[static_cast<std::size_t>(check)] + ".log")).string();
}

bool OutputLogs::makeFolder() {
    std::error_code error;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
    } else {
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        std::random_device device;
        // Up to 100 random names are tried; create_directory returns false without an error when
        // the name exists, so the loop goes on, and any error ends it.
        for (int attempt = 0; !error && attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "quorvel-validate-%08x", static_cast<unsigned>(device()));
            if (std::filesystem::create_directory(temporary / name, error)) {
                folder = (temporary / name).string();
                break;
            }
        }
        // When all 100 names are taken, file_exists gives the message below a reason.
        if (!error && folder.empty()) error = std::make_error_code(std::errc::file_exists);
    }
    if (error) {
        std::fprintf(stderr, "quorvel-validate: cannot make a folder for the plug-in's output: %s\n",
                     error.message().c_str());
        failed = true;
    }
    return !failed;
}

}  // namespace validate
