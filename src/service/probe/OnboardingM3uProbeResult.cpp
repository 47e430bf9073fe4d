/*
 * Builds the verdicts of a playlist probe and hands their fields to QML. Each named function fixes
 * the kind, the ok flag and the Portuguese texts, so a caller supplies only what varies: the host,
 * an HTTP status or the panel's details. The getters at the end turn optional fields into
 * variants, which lets QML tell a missing value from an empty one.
 */
#include "service/probe/OnboardingM3uProbeResult.h"

#include "model/catalog/OptionalVariant.h"

namespace telvora {

OnboardingM3uProbeResult::OnboardingM3uProbeResult() = default;

// Leaves the username and the panel details empty; panelAnswered() alone adds them afterwards. The
// title is decoded as UTF-8, so a literal with accents must be stored in that encoding.
OnboardingM3uProbeResult::OnboardingM3uProbeResult(OnboardingM3uProbeKind kind, bool ok, const char *title,
                                                   QString message, std::optional<QString> host)
    : m_kind(kind)
    , m_ok(ok)
    , m_title(QString::fromUtf8(title))
    , m_message(std::move(message))
    , m_host(std::move(host))
{
}

OnboardingM3uProbeResult OnboardingM3uProbeResult::invalidLink()
{
    // No host goes into the verdict, because the link may have none to name.
    return {OnboardingM3uProbeKind::invalid, false, "Link invalido",
            QStringLiteral("Informe um link completo iniciado por http ou https."), std::nullopt};
}

OnboardingM3uProbeResult OnboardingM3uProbeResult::unsupportedLink()
{
    return {OnboardingM3uProbeKind::invalid, false, "Link nao suportado",
            QStringLiteral("Use um link http ou https."), std::nullopt};
}

OnboardingM3uProbeResult OnboardingM3uProbeResult::panelAnswered(bool ok, const QString &host,
                                                                 const QString &username,
                                                                 const OnboardingM3uProbePanel &said)
{
    // A refused account keeps the kind xtream: the link was recognised as a panel's, only its
    // access is not active. Callers must therefore test ok and not infer it from the kind.
    OnboardingM3uProbeResult result = ok
        ? OnboardingM3uProbeResult(OnboardingM3uProbeKind::xtream, true, "Lista encontrada",
                                   QStringLiteral("Conferimos sua lista e ela esta pronta para importacao."),
                                   host)
        : OnboardingM3uProbeResult(OnboardingM3uProbeKind::xtream, false, "Lista sem acesso ativo",
                                   QStringLiteral("O servidor respondeu, mas a lista nao parece ativa."),
                                   host);
    result.m_username = username;
    result.m_panel = said;
    return result;
}

OnboardingM3uProbeResult OnboardingM3uProbeResult::m3uFound(const QString &host)
{
    return {OnboardingM3uProbeKind::m3u, true, "Lista M3U encontrada",
            QStringLiteral("O link retornou uma lista M3U valida para importacao."), host};
}

OnboardingM3uProbeResult OnboardingM3uProbeResult::notRecognised(const QString &host)
{
    return {OnboardingM3uProbeKind::invalid, false, "Formato nao reconhecido",
            QStringLiteral("O link respondeu, mas nao parece ser uma lista M3U."), host};
}

OnboardingM3uProbeResult OnboardingM3uProbeResult::unavailable(const QString &host, int httpStatus)
{
    // The number is put in without digit grouping, so 404 reads "O servidor respondeu HTTP 404."
    return {OnboardingM3uProbeKind::invalid, false, "Lista indisponivel",
            QStringLiteral("O servidor respondeu HTTP %1.").arg(httpStatus), host};
}

OnboardingM3uProbeResult OnboardingM3uProbeResult::timedOut(const QString &host)
{
    return {OnboardingM3uProbeKind::invalid, false, "Tempo esgotado",
            QStringLiteral("O servidor da lista demorou demais para responder."), host};
}

OnboardingM3uProbeResult OnboardingM3uProbeResult::notChecked(const QString &host)
{
    // Shares the kind invalid with the other failures, so only the title and message tell them
    // apart.
    return {OnboardingM3uProbeKind::invalid, false, "Nao foi possivel verificar",
            QStringLiteral("Confira o link e tente novamente."), host};
}

OnboardingM3uProbe::Kind OnboardingM3uProbeResult::kindValue() const
{
    // Mapped by name, so the two enums need not keep the same order or numbers. Without a default
    // label, a compiler can warn when a new kind is not handled here.
    switch (m_kind) {
    case OnboardingM3uProbeKind::m3u: return OnboardingM3uProbe::M3u;
    case OnboardingM3uProbeKind::xtream: return OnboardingM3uProbe::Xtream;
    case OnboardingM3uProbeKind::invalid: break;
    }
    return OnboardingM3uProbe::Invalid;
}

QVariant OnboardingM3uProbeResult::hostValue() const
{
    return optionalVariant(m_host);
}

QVariant OnboardingM3uProbeResult::usernameValue() const
{
    return optionalVariant(m_username);
}

QVariant OnboardingM3uProbeResult::statusValue() const
{
    return optionalVariant(m_panel.status);
}

QVariant OnboardingM3uProbeResult::expiresAtValue() const
{
    return optionalVariant(m_panel.expiresAt);
}

QVariant OnboardingM3uProbeResult::maxConnectionsValue() const
{
    // The optional itself is passed on, with no fallback number: a panel that reports 0 and one
    // that reports nothing are different answers. The counts below follow the same rule.
    return optionalVariant(m_panel.maxConnections);
}

QVariant OnboardingM3uProbeResult::activeConnectionsValue() const
{
    return optionalVariant(m_panel.activeConnections);
}

QVariant OnboardingM3uProbeResult::liveCategoriesValue() const
{
    return optionalVariant(m_panel.liveCategories);
}

QVariant OnboardingM3uProbeResult::vodCategoriesValue() const
{
    return optionalVariant(m_panel.vodCategories);
}

QVariant OnboardingM3uProbeResult::seriesCategoriesValue() const
{
    return optionalVariant(m_panel.seriesCategories);
}

} // namespace telvora
