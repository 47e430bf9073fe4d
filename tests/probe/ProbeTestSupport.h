#pragma once

#include "service/probe/OnboardingM3uProbeService.h"

#include <QDebug>
#include <QTest>

#include <memory>

namespace telvora::test {

// Limits short and distinct enough that a ClockProbe tells the phases apart
// by interval.
inline OnboardingM3uProbeLimits shortProbeLimits()
{
    OnboardingM3uProbeLimits limits;
    limits.connect = std::chrono::milliseconds(800);
    limits.head = std::chrono::milliseconds(1200);
    limits.bodyIdle = std::chrono::milliseconds(1500);
    limits.whole = std::chrono::milliseconds(6000);
    limits.maxPanelBytes = 64 * 1024;
    return limits;
}

// One probe under way: its verdict once done.
struct ProbeRun {
    bool done = false;
    OnboardingM3uProbeResult result;
};

namespace detail {
inline QCoro::Task<> captureProbe(QCoro::Task<OnboardingM3uProbeResult> task, std::shared_ptr<ProbeRun> out)
{
    out->result = co_await std::move(task);
    out->done = true;
}
} // namespace detail

inline std::shared_ptr<ProbeRun> startProbe(const OnboardingM3uProbeService &service, const QString &link)
{
    auto out = std::make_shared<ProbeRun>();
    detail::captureProbe(service.probe(link), out);
    return out;
}

inline bool finishProbe(const std::shared_ptr<ProbeRun> &run, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return run->done; }, timeoutMs);
}

// "<title> | <message>", what a failed comparison prints.
inline QString verdictText(const OnboardingM3uProbeResult &result)
{
    return result.title() + QStringLiteral(" | ") + result.message();
}

} // namespace telvora::test
