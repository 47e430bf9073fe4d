#pragma once

#include <QByteArray>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput (and
// LLVMFuzzerInitialize when it needs Qt set up); libFuzzer drives it in the
// clang build of scripts/fuzz, ReplayMain.cpp replays the seed corpus in the
// regular build.

// A broken invariant is a finding: it must stop the run like a crash, so that
// libFuzzer keeps the input.
#define FUZZ_CHECK(condition, what)                                                                          \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz invariant broken at %s:%d: %s\n", __FILE__, __LINE__, what);          \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace telvora::fuzz {

inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The program's own diagnostics would be written once per input: millions of
// lines that slow the run and bury the report.
inline void quietLogs()
{
    QLoggingCategory::setFilterRules(QStringLiteral("telvora.*=false"));
}

} // namespace telvora::fuzz
