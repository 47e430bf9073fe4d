/*
 * Turns the Trakt models into the Portuguese texts and page numbers the overlay shows, and decides
 * whether an activation address may be opened. The functions work from their arguments and keep no
 * state, so they may be called again at any time and in any order. Counts and page values are
 * taken as they arrive, which is why the arithmetic below clamps or saturates them.
 */
#include "controller/trakt/TraktRules.h"

#include "core/SaturatingMath.h"
#include "model/ImageUrl.h"

#include <QStringList>

#include <algorithm>

namespace telvora::trakt_view {

namespace {

QString kindLabel(const QString &contentType)
{
    // Any type but the exact lowercase "series", an empty one included, reads as a film.
    return contentType == QLatin1String("series") ? QStringLiteral("Episodio") : QStringLiteral("Filme");
}

} // namespace

QString profileName(const AuthSessionModel &session)
{
    return session.selectedProfile ? session.selectedProfile->name : QStringLiteral("perfil atual");
}

QString headerTitle(bool linked)
{
    return linked ? QStringLiteral("Perfil conectado") : QStringLiteral("Vincular perfil");
}

QString headerSubtitle(bool linked, const QString &profileName, const QString &username)
{
    if (linked)
        return profileName + QStringLiteral(" esta vinculado a @") + username;
    return QStringLiteral("A conexao sera aplicada somente ao perfil ") + profileName + QLatin1Char('.');
}

QString importCardText(const std::optional<TraktImportJobModel> &job)
{
    if (!job)
        return QStringLiteral("Baixe seus assistidos do Trakt e una com o historico local.");
    if (job->failed())
        return QStringLiteral("Falha: ") + job->errorMessage.value_or(QStringLiteral("erro nao informado"));
    // The counts are the server's, unbounded: the difference saturates.
    const qint64 applied = std::clamp<qint64>(saturatingSub(job->matchedCount, job->alreadyKnownCount), 0,
                                              std::max<qint64>(0, job->matchedCount));
    // With 10 matched, 4 known gives 6 applied, 12 known gives 0 rather than -2, and -3 known
    // gives 10 rather than 13. The upper bound is itself held at 0 or more because std::clamp
    // needs a low end that is not above its high end.
    return QStringLiteral("Recebidos %1. No catalogo: %2 (%3 aplicados, %4 ja conhecidos). Sem match: %5.")
        .arg(job->totalReceived)
        .arg(job->matchedCount)
        .arg(applied)
        .arg(job->alreadyKnownCount)
        .arg(job->notFoundCount);
}

QString reviewCardText(const std::optional<TraktImportJobModel> &job,
                       const std::optional<TraktReconciliationPageModel> &page)
{
    if (!job || !job->done())
        return QStringLiteral("Importe primeiro o historico do Trakt para calcular a diferenca local.");
    if (!page)
        return QStringLiteral("Abra a revisao para encontrar itens locais que ainda nao existem no Trakt.");
    if (page->total != 0)
        return QString::number(page->total)
            + QStringLiteral(" item(ns) locais podem ser revisados antes de qualquer envio.");
    return QStringLiteral("Nenhum item local pendente de envio ao Trakt foi encontrado.");
}

// A page read from an answer is held to small values; one built otherwise is
// not, so the counting saturates rather than overflows.
QString rangeText(const TraktReconciliationPageModel &page)
{
    // Page 3 at 20 rows a page with a total of 45 gives first 2 * 20 + 1 = 41 and last min(45, 60)
    // = 45, so "41-45 de 45". With no rows the start is 0, not 1, for "0-0 de 0".
    const qint64 first = page.total == 0
        ? 0
        : saturatingAdd(saturatingMul(saturatingSub(page.page, 1), page.pageSize), 1);
    const qint64 last = std::min(page.total, saturatingMul(page.page, page.pageSize));
    return QStringLiteral("%1-%2 de %3").arg(first).arg(last).arg(page.total);
}

qint64 lastPage(const TraktReconciliationPageModel &page)
{
    // Keeps a zero page size out of the division below and the answer at 1 or more.
    if (page.total <= 0 || page.pageSize <= 0)
        return 1;
    // 45 rows at 20 a page give 2 + 1 = 3, and 40 give 2. Adding pageSize - 1 before dividing
    // could overflow for a huge total.
    return page.total / page.pageSize + (page.total % page.pageSize != 0 ? 1 : 0);
}

QString localDetails(const TraktReconciliationLocalModel &local)
{
    QStringList parts{kindLabel(local.contentType)};
    if (local.releaseYear)
        parts.append(QString::number(*local.releaseYear));
    // Season and episode appear together or not at all: one without the other adds nothing.
    if (local.seasonNumber && local.episodeNumber)
        parts.append(QStringLiteral("T%1 E%2").arg(*local.seasonNumber).arg(*local.episodeNumber));
    if (local.watchedAt)
        parts.append(QStringLiteral("Assistido em ") + *local.watchedAt);
    parts.append(QStringLiteral("Origem ") + local.origin);
    return parts.join(QStringLiteral(" - "));
}

QString candidateDetails(const TraktReconciliationCandidateModel &candidate)
{
    QStringList parts{kindLabel(candidate.contentType)};
    if (candidate.releaseYear)
        parts.append(QString::number(*candidate.releaseYear));
    if (candidate.tmdbId)
        parts.append(QStringLiteral("TMDb ") + QString::number(*candidate.tmdbId));
    if (candidate.imdbId && !candidate.imdbId->isEmpty())
        parts.append(QStringLiteral("IMDb ") + *candidate.imdbId);
    return parts.join(QStringLiteral(" - "));
}

QString pageSentMessage(qint64 sent, qint64 failed)
{
    return QStringLiteral("Pagina processada: %1 enviado(s), %2 falha(s).").arg(sent).arg(failed);
}

std::optional<QUrl> openableVerificationUrl(const QString &address)
{
    // The same rule as for the pictures a server names: an absolute http or
    // https address with a host.
    const QUrl url = displayImageUrl(address);
    // An empty result is how displayImageUrl tells of a refused address.
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

} // namespace telvora::trakt_view
