/*
 * Writes the worker's one-line reports and checks them in the supervisor. Each line starts with
 * the run's random secret and a space, then begin, memory or end and a check index. ReportSequence
 * accepts these lines only in turn: a begin of the expected check, then any memory reports for it,
 * then its end, which carries the verdict and sets the next expected check.
 */
#include "WorkerReport.h"

#include <cstdio>
#include <random>
#include <sstream>

namespace validate {

namespace {

// A report stays one line, short enough to come in one piece.
constexpr std::size_t kMaxDetail = 16 * 1024;

// Cuts the detail at kMaxDetail bytes and turns line breaks into spaces, so a detail can never end
// the report early or start a line of its own.
std::string oneLine(std::string text) {
    if (text.size() > kMaxDetail) text = text.substr(0, kMaxDetail) + "...";
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

std::optional<Outcome> outcomeNamed(const std::string& name) {
    for (Outcome outcome : {Outcome::Pass, Outcome::Fail, Outcome::Warn, Outcome::Skip})
        if (name == outcomeName(outcome)) return outcome;
    return std::nullopt;
}

}  // namespace

// Four random 32-bit values, eight hex digits each, give a 32-character secret.
std::string newSecret() {
    std::random_device device;
    std::string secret;
    char digits[9];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(device()));
        secret += digits;
    }
    return secret;
}

std::string beginReport(const std::string& secret, int index) {
    return secret + " begin " + std::to_string(index) + "\n";
}

std::string memoryReport(const std::string& secret, int index) {
    return secret + " memory " + std::to_string(index) + "\n";
}

// After the index come the outcome word, the seconds to three decimals, the blocks and the
// processes ended; the detail takes the rest of the line.
std::string endReport(const std::string& secret, int index, const Verdict& verdict) {
    char figures[80];
    std::snprintf(figures, sizeof figures, "%.3f %ld %d", verdict.seconds, verdict.blocks, verdict.processesEnded);
    return secret + " end " + std::to_string(index) + " " + outcomeName(verdict.outcome) + " " + figures + " " +
           oneLine(verdict.detail) + "\n";
}

ReportSequence::ReportSequence(std::string secret, int first, int count)
    : secret(std::move(secret)), count(count), following(first) {}

std::optional<Report> ReportSequence::accept(const std::string& line, std::string& why) {
    // A line that is only the secret fails the size test, as does any line whose secret is not
    // followed by a space.
    if (line.size() <= secret.size() || line.compare(0, secret.size(), secret) != 0 || line[secret.size()] != ' ') {
        why = "a line without the run's secret";
        return std::nullopt;
    }
    std::istringstream fields(line.substr(secret.size() + 1));
    std::string kind, outcome;
    Report report;
    if (!(fields >> kind >> report.index) || (kind != "begin" && kind != "memory" && kind != "end")) {
        why = "a line that is no report";
        return std::nullopt;
    }
    if (report.index < 0 || report.index >= count) {
        why = "a report of check " + std::to_string(report.index) + ", which this run does not have";
        return std::nullopt;
    }
    if (kind == "begin") {
        // A begin is accepted only while no check is running and only for the check after the last
        // one ended: after the end of 3, only a begin of 4.
        if (current >= 0 || report.index != following) {
            why = "a begin of check " + std::to_string(report.index) + " out of order";
            return std::nullopt;
        }
        current = report.index;
        return report;
    }
    if (report.index != current) {
        why = "a report of check " + std::to_string(report.index) + ", which is not running";
        return std::nullopt;
    }
    if (kind == "memory") {
        report.kind = Report::Kind::Memory;
        return report;
    }
    report.kind = Report::Kind::End;
    std::optional<Outcome> named;
    if (!(fields >> outcome >> report.verdict.seconds >> report.verdict.blocks >> report.verdict.processesEnded) ||
        !(named = outcomeNamed(outcome)) || report.verdict.processesEnded < 0) {
        why = "an end of check " + std::to_string(report.index) + " without a verdict";
        return std::nullopt;
    }
    report.verdict.outcome = *named;
    // The detail keeps its inner spaces; leading whitespace is skipped, and an empty rest leaves
    // it empty.
    std::getline(fields >> std::ws, report.verdict.detail);
    // No check runs until the next begin, which must be of index + 1.
    current = -1;
    following = report.index + 1;
    return report;
}

}  // namespace validate
