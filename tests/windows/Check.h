#pragma once

// Checks for the plain Windows test programs, which run under Wine without a
// test framework: each failed check prints one line, and finish() gives the
// exit code, non-zero when any check failed.

#include <cstdio>
#include <string>

namespace wintest {

struct Tally {
    int passed = 0;
    int failed = 0;
};

inline Tally &tally()
{
    static Tally t;
    return t;
}

inline bool check(bool ok, const char *what, const std::string &where, const char *file, int line)
{
    if (ok) {
        ++tally().passed;
    } else {
        ++tally().failed;
        std::fprintf(stderr, "%s:%d: FAIL: %s%s%s\n", file, line, what, where.empty() ? "" : " -- ",
                     where.c_str());
    }
    return ok;
}

inline int finish(const char *program)
{
    std::printf("%s: %d passed, %d failed\n", program, tally().passed, tally().failed);
    return tally().failed == 0 ? 0 : 1;
}

} // namespace wintest

// CHECK(condition) and CHECK_AT(condition, label): the label names the case
// of a table-driven loop. Both return whether the check held.
#define CHECK(condition) ::wintest::check(static_cast<bool>(condition), #condition, {}, __FILE__, __LINE__)
#define CHECK_AT(condition, label)                                                                           \
    ::wintest::check(static_cast<bool>(condition), #condition, (label), __FILE__, __LINE__)
