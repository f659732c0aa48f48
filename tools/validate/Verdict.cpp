/*
 * Gives each Outcome its printed and reported word, looked up by its enum value.
 */
#include "Verdict.h"

namespace validate {

const char* outcomeName(Outcome outcome) {
    static const char* const names[] = {"PASS", "FAIL", "WARN", "SKIP"};
    return names[static_cast<int>(outcome)];
}

}  // namespace validate
