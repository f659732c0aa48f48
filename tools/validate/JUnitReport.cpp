/*
 * Writes the verdicts as one JUnit testsuite. A first pass counts failures and skips and sums the
 * seconds for the suite's attributes. Then each verdict becomes a testcase whose classname is its
 * check's name up to the first dot. Every text goes through escaped, which passes it through
 * readableText before replacing the XML specials. Fail carries the detail and the printed lines,
 * Skip the detail, Warn a system-out line, and Pass is an empty element.
 */
#include "JUnitReport.h"

#include <fstream>

#include "ReadableText.h"

namespace validate {

namespace {

// A plug-in's text may be anything; the file must stay well-formed XML.
std::string escaped(const std::string& text) {
    std::string out;
    // Apostrophes are left as they are, since every attribute is written in double quotes.
    for (char c : readableText(text)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The plug-in's last lines under a failure, and where the rest is.
std::string output(const Verdict& verdict) {
    std::string text;
    for (const std::string& line : verdict.lastOutput) text += escaped(line) + "\n";
    if (!verdict.log.empty()) text += "(all it printed: " + escaped(verdict.log) + ")\n";
    return text;
}

}  // namespace

bool writeJUnit(const std::string& path, const std::string& plugin, const std::vector<Verdict>& verdicts) {
    int failures = 0, skipped = 0;
    double total = 0.0;
    for (const Verdict& verdict : verdicts) {
        failures += verdict.outcome == Outcome::Fail;
        skipped += verdict.outcome == Outcome::Skip;
        total += verdict.seconds;
    }
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuite name=\"" << escaped(plugin) << "\" tests=\"" << verdicts.size() << "\" failures=\"" << failures
        << "\" skipped=\"" << skipped << "\" time=\"" << total << "\">\n";
    for (const Verdict& verdict : verdicts) {
        const std::string name = verdict.check;
        // For a name with no dot, find gives npos and substr(0, npos) takes the whole name;
        // "identity.load" gives the classname "identity".
        const std::size_t dot = name.find('.');
        out << "  <testcase classname=\"" << escaped(name.substr(0, dot)) << "\" name=\"" << escaped(name)
            << "\" time=\"" << verdict.seconds << "\"";
        switch (verdict.outcome) {
        case Outcome::Pass:
            out << "/>\n";
            break;
        case Outcome::Fail:
            out << ">\n    <failure message=\"" << escaped(verdict.detail) << "\">" << output(verdict)
                << "</failure>\n  </testcase>\n";
            break;
        case Outcome::Skip:
            out << ">\n    <skipped message=\"" << escaped(verdict.detail) << "\"/>\n  </testcase>\n";
            break;
        case Outcome::Warn:
            out << ">\n    <system-out>warning: " << escaped(verdict.detail) << "</system-out>\n  </testcase>\n";
            break;
        }
    }
    out << "</testsuite>\n";
    // A stream that failed to open or to write stays failed through flush, so either case returns
    // false.
    return static_cast<bool>(out.flush());
}

}  // namespace validate
