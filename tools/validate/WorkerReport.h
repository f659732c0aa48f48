// What a worker reports to the supervisor on the supervisor's own channel,
// one line each: the run's secret, then "begin I", "memory I" (the memory
// limit was hit) or "end I OUTCOME SECONDS BLOCKS PROCESSES DETAIL", where
// PROCESSES counts those the worker ended after the check and I is the
// check's place in the run. The plug-in's printing never reaches this
// channel; what else writes on it must also know the secret, and keep to
// the order of the checks. The worker begins each check after its first
// once the supervisor, having taken the verdict before, writes kNextCheck on
// its standard input: whatever the supervisor notices while it takes a
// verdict (a signal, the channel taken over) happened in that check.
#pragma once

#include <optional>
#include <string>

#include "Verdict.h"

namespace validate {

constexpr const char* kNextCheck = "next\n";

// 128 random bits as 32 hexadecimal digits, chosen afresh for each run.
std::string newSecret();

// Each line with its end.
std::string beginReport(const std::string& secret, int index);
std::string memoryReport(const std::string& secret, int index);
std::string endReport(const std::string& secret, int index, const Verdict& verdict);

struct Report {
    enum class Kind { Begin, Memory, End };
    Kind kind = Kind::Begin;
    int index = 0;
    Verdict verdict;  // of an end: outcome, detail, seconds, blocks and processes ended
};

// The supervisor's side for one worker, which begins at check `first` of
// `count`: each check begins after the one before it ended, and ends once.
class ReportSequence {
public:
    ReportSequence(std::string secret, int first, int count);

    // The report the line gives; nothing, and why not, when it is not one
    // this worker may send now. A refused line changes nothing.
    std::optional<Report> accept(const std::string& line, std::string& why);
    // The check begun and not ended, or -1.
    int running() const { return current; }
    // The check to begin next.
    int next() const { return following; }
    bool finished() const { return current < 0 && following >= count; }

private:
    std::string secret;
    int count;
    int current = -1;
    int following;
};

}  // namespace validate
