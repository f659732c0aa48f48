// What the supervisor takes from a worker's channel, and how a plug-in's
// text is shown: in process, case by case.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PrintedOutput.h"
#include "ReadableText.h"
#include "WorkerReport.h"

namespace {

using validate::Outcome;
using validate::Report;
using validate::ReportSequence;

TEST(WorkerReport, EachRunHasASecretOfItsOwn) {
    const std::string first = validate::newSecret(), second = validate::newSecret();
    // A secret is 32 lowercase hexadecimal characters, and two calls give different ones.
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_NE(first, second);
}

TEST(WorkerReport, TakesOnlyReportsWithTheSecretInTheOrderOfTheChecks) {
    const std::string secret = validate::newSecret();
    // Well formed, but not this run's secret.
    const std::string other(32, '0');
    validate::Verdict failed;
    failed.outcome = Outcome::Fail;
    failed.detail = "broke\nacross lines";
    failed.seconds = 1.5;
    failed.blocks = 42;
    // `refusal` must match the reason word for word. The table shows that a check's running state
    // is tested before its verdict is parsed: an end for a check that is not running gets "not
    // running", however it is written.
    struct Step {
        std::string line;
        const char* refusal;  // nullptr: taken
    };
    // A worker that begins at check 2 of 4.
    const Step steps[] = {
        {"begin 2", "a line without the run's secret"},
        {other + " begin 2", "a line without the run's secret"},
        {secret + "begin 2", "a line without the run's secret"},
        {"@@quorvel-validate end 2 PASS 0.001 0 ", "a line without the run's secret"},
        {secret + " start 2", "a line that is no report"},
        {secret + " begin 3", "a begin of check 3 out of order"},
        {secret + " begin 1", "a begin of check 1 out of order"},
        {secret + " begin 4", "a report of check 4, which this run does not have"},
        {secret + " begin -1", "a report of check -1, which this run does not have"},
        {secret + " end 2 PASS 0.1 1 ", "a report of check 2, which is not running"},
        {secret + " memory 2", "a report of check 2, which is not running"},
        {validate::beginReport(secret, 2), nullptr},
        {validate::beginReport(secret, 2), "a begin of check 2 out of order"},
        {validate::beginReport(secret, 3), "a begin of check 3 out of order"},
        {validate::memoryReport(secret, 2), nullptr},
        {secret + " end 3 PASS 0.1 1 ", "a report of check 3, which is not running"},
        {secret + " end 2 GOOD 0.1 1 ", "an end of check 2 without a verdict"},
        {secret + " end 2 PASS", "an end of check 2 without a verdict"},
        {secret + " end 2 PASS 0.1 1 detail", "an end of check 2 without a verdict"},
        {secret + " end 2 PASS 0.1 1 -1 detail", "an end of check 2 without a verdict"},
        {validate::endReport(secret, 2, failed), nullptr},
        {validate::endReport(secret, 2, failed), "a report of check 2, which is not running"},
        {validate::beginReport(secret, 3), nullptr},
        {validate::endReport(secret, 3, validate::Verdict{}), nullptr},
        {validate::beginReport(secret, 4), "a report of check 4, which this run does not have"},
    };
    // Checks run from 2 up to 4, with 4 excluded: "begin 4" is refused as a check the run does not
    // have, and 0 and 1 are refused as out of order.
    ReportSequence sequence(secret, 2, 4);
    for (const Step& step : steps) {
        std::string line = step.line, why;
        // The report builders end their lines with "\n" (the next test shows one at the end), so
        // the newline is taken off here as it would be on the channel.
        if (!line.empty() && line.back() == '\n') line.pop_back();  // as the channel hands lines out
        // Kept, so the test can show that a refused line leaves both counters as they were.
        const int running = sequence.running(), next = sequence.next();
        const std::optional<Report> report = sequence.accept(line, why);
        if (step.refusal == nullptr) {
            EXPECT_TRUE(report.has_value()) << line << ": " << why;
            continue;
        }
        EXPECT_FALSE(report.has_value()) << line;
        EXPECT_EQ(why, step.refusal) << line;
        EXPECT_EQ(sequence.running(), running) << "a refused line changed the sequence: " << line;
        EXPECT_EQ(sequence.next(), next) << "a refused line changed the sequence: " << line;
    }
    // Finished once check 3 has ended, even though a later begin of check 4 was refused.
    EXPECT_TRUE(sequence.finished());
}

TEST(WorkerReport, AnEndCarriesTheVerdictOnOneLine) {
    const std::string secret = validate::newSecret();
    validate::Verdict verdict;
    verdict.outcome = Outcome::Warn;
    verdict.detail = "first\r\nsecond  with  spaces";
    verdict.seconds = 2.25;
    verdict.blocks = 7;
    verdict.processesEnded = 3;
    ReportSequence sequence(secret, 0, 1);
    std::string why;
    ASSERT_TRUE(sequence.accept(secret + " begin 0", why)) << why;
    std::string line = validate::endReport(secret, 0, verdict);
    // Exactly one newline, at the very end: a detail of several lines must not split the report.
    ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
    line.pop_back();
    const std::optional<Report> report = sequence.accept(line, why);
    ASSERT_TRUE(report) << why;
    EXPECT_EQ(report->kind, Report::Kind::End);
    EXPECT_EQ(report->verdict.outcome, Outcome::Warn);
    // "\r" and "\n" each become a space, giving two spaces here. Spaces that were already there
    // are kept as they are.
    EXPECT_EQ(report->verdict.detail, "first  second  with  spaces");
    EXPECT_DOUBLE_EQ(report->verdict.seconds, 2.25);
    EXPECT_EQ(report->verdict.blocks, 7);
    EXPECT_EQ(report->verdict.processesEnded, 3);
}

// However the output comes in pieces, each check gets what it printed, and
// only the worker's own marks are taken out.
TEST(PrintedOutput, SplitsTheOutputAtTheWorkersMarksWhereverThePiecesEnd) {
    const std::string secret = validate::newSecret();
    // Carries a wrong secret, so it stays in check 4's text.
    const std::string forged = std::string(32, '0') + " printed 1\n";
    // Carries the right secret but no number, so it is kept as text too.
    const std::string notANumber = secret + " printed one\n";
    std::string windowsMark = validate::printedMark(secret, 6);
    // A "\r" before the newline of a mark still lets the mark be taken out.
    windowsMark.insert(windowsMark.size() - 1, "\r");
    // A mark may come right after unfinished text. A mark for check 3 that arrives while check 4
    // runs stays in the text. The mark for 6 ends check 5 and check 6 together, so check 6 has no
    // entry and its text goes to 7.
    const std::string stream = "first line\nunfinished" + validate::printedMark(secret, 3) + "second\n" + forged +
                               notANumber + validate::printedMark(secret, 3) + validate::printedMark(secret, 4) +
                               std::string(300, 'x') + "\n" + windowsMark + "last, without end";
    const std::map<int, std::string> expected = {
        {3, "first line\nunfinished"},
        {4, "second\n" + forged + notANumber + validate::printedMark(secret, 3)},
        {5, std::string(300, 'x') + "\n"},
        {7, "last, without end"},
    };
    // Every piece size from 1 to 79, then every 37th one after that, so marks are cut at each
    // offset. For example: 1, 2, …, 79, 80, 117, 154.
    for (std::size_t piece = 1; piece <= stream.size(); piece += piece < 80 ? 1 : 37) {
        std::map<int, std::string> got;
        // The first check is 3, and each piece is appended to that check's text.
        validate::PrintedOutput printed(
            secret, 3, [&got](int check, const char* bytes, std::size_t size) { got[check].append(bytes, size); });
        for (std::size_t at = 0; at < stream.size(); at += piece)
            printed.add(stream.data() + at, std::min(piece, stream.size() - at));
        // Hands out the last text, which ends without a newline, to check 7.
        printed.finish();
        EXPECT_EQ(got, expected) << "in pieces of " << piece;
    }
}

TEST(ReadableText, KeepsUtf8AndEscapesEveryOtherByteAndControlCharacters) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9"},
        {"\xff\xfe", "\\xFF\\xFE"},
        {"\x1b[31mred", "\\x1B[31mred"},
        {"a\tb\r\n", "a\\x09b\\x0D\\x0A"},
        {"\x7f", "\\x7F"},
        {"\xc2\x85", "\\xC2\\x85"},                    // a control character of the second set
        {"\xc0\xaf", "\\xC0\\xAF"},                    // overlong
        {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},           // overlong
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xef\xbf\xbe", "\\xEF\\xBF\\xBE"},           // not a character
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
        {"cut \xe2\x82", "cut \\xE2\\x82"},
        {"\xc3(", "\\xC3("},
    };
    // Valid UTF-8 is kept. Control characters are escaped as uppercase \xHH: tab, CR, LF, ESC, DEL
    // and U+0085. Each byte of a sequence that is overlong, a surrogate, a noncharacter, past
    // U+10FFFF or cut short is escaped too, while a valid byte after it, such as "(", stays.
    for (const Case& c : cases) EXPECT_EQ(validate::readableText(c.text), c.shown) << c.text;
    // The length is given, because a plain `const char*` would end at the NUL.
    EXPECT_EQ(validate::readableText(std::string("nul\0byte", 8)), "nul\\x00byte");
}

}  // namespace
