#include "controller/version_update/VersionUpdateGateController.h"

#include "model/update/VersionUpdateState.h"

namespace telvora {

namespace {

ManifestLimits &checkLimits()
{
    static ManifestLimits limits;
    return limits;
}

// The check and the storing of its result, in one task that runs on when
// the gate that awaits it has gone: the result is kept for the run anyway.
QCoro::Task<VersionUpdateResult> checkAndStore(ManifestLimits limits)
{
    VersionUpdateResult result = co_await VersionUpdateService::check(limits);
    VersionUpdateState::instance().store(result);
    co_return result;
}

} // namespace

VersionUpdateGateController::VersionUpdateGateController(QObject *parent)
    : QObject(parent)
{
}

VersionUpdateGateController::~VersionUpdateGateController()
{
    m_tasks.end();
}

void VersionUpdateGateController::setCheckLimits(const ManifestLimits &limits)
{
    checkLimits() = limits;
}

QVariant VersionUpdateGateController::manifestValue() const
{
    if (!m_result || !m_result->manifest)
        return {};
    return QVariant::fromValue(*m_result->manifest);
}

QString VersionUpdateGateController::cardTitle() const
{
    return m_status == Status::Critical ? QStringLiteral("Atualizacao obrigatoria")
                                        : QStringLiteral("Verificando versao");
}

QString VersionUpdateGateController::cardMessage() const
{
    return m_status == Status::Critical ? QStringLiteral("Atualize o Telvora para continuar.")
                                        : QStringLiteral("Confirmando se este app pode continuar.");
}

void VersionUpdateGateController::start()
{
    if (m_started)
        return;
    m_started = true;
    m_tasks.start(_checkUpdate());
}

QCoro::Task<> VersionUpdateGateController::_checkUpdate()
{
    const auto outcome = co_await m_tasks.attempt(checkAndStore(checkLimits()));
    if (outcome.ended())
        co_return;
    // The check never fails; should it, the program goes on.
    m_result = outcome ? *outcome : VersionUpdateResult::unavailable(outcome.failure().message());
    m_status = m_result->decision == VersionUpdateDecision::critical && m_result->manifest ? Status::Critical
                                                                                           : Status::Ready;
    Q_EMIT statusChanged();
}

} // namespace telvora
