/*
 * Turns one snapshot of the import panel's state into everything the panel displays. derive()
 * first settles the shared flags (finished, failed, running, onboarding look, countdown, hiding)
 * and then picks the header, badge, status card and button from them, so the parts agree with each
 * other. The order of its branches matters, because several conditions can hold at once and the
 * first match wins. The remaining functions write the texts for a single job, and derive() calls
 * them only when there is one.
 */
#include "controller/import_m3u/ImportOverlayRules.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace telvora::import_overlay {

namespace {

double clampedRing(double value)
{
    // Seconds outside the expected range still give a drawable ring: 12 s left of 10 would be -0.2
    // and becomes 0.
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

bool countdownActive(const Inputs &in)
{
    // The seconds play no part here: at 0 this still holds until the automatic recovery is marked
    // as started or the job is no longer a failed one.
    return in.recovery && !in.autoRecoveryStarted && (!in.shownJob || in.shownJob->isFailed());
}

bool hidingAllowed(const Inputs &in)
{
    // The countdown blocks hiding from its first second down to 1. At 0 hiding is allowed again,
    // even though countdownActive() may still hold.
    return !(countdownActive(in) && in.countdownSeconds != 0) && !in.preparingCatalog;
}

Display derive(const Inputs &in)
{
    Display d;
    d.countdownSeconds = in.countdownSeconds;
    d.preparationSeconds = in.preparationSeconds;
    d.autoRecoveryStarted = in.autoRecoveryStarted;
    d.preparingCatalog = in.preparingCatalog;
    d.catalogPrepared = in.catalogPrepared;

    d.shownJob = in.shownJob;
    // Refers to the copy inside d, so the tests below and the job handed to the view are the same
    // object.
    const std::optional<ImportJobModel> &shown = d.shownJob;
    const bool finished = shown && shown->isFinished();
    const bool failed = shown && shown->isFailed();
    d.busy = in.busy;
    // A job whose id the server gave but that has not been read yet still
    // runs there: starting another import or resume meanwhile would make a
    // second one.
    const bool working = d.busy || in.unreadJob;
    // A failed or finished job is not running by itself, but a call on its way makes it so: a
    // failed job with busy set locks the link field and the reimport button.
    d.running = working || (shown && !finished && !failed);
    d.reimportAllowed = shown ? shown->manualReimportAllowed : true;
    // In recovery mode the onboarding look stays after the job finishes. Outside it, an onboarding
    // job has this look only until it finishes, and then the manual look takes over.
    d.onboardingLook = in.recovery || (shown && shown->isOnboarding() && !finished);
    d.countdownActive = countdownActive(in);
    d.hidingAllowed = hidingAllowed(in);

    if (!d.onboardingLook) {
        d.headerTitle = QStringLiteral("Importar lista M3U");
        d.headerSubtitle = QStringLiteral(
            "Atualize sua lista quando quiser. O servidor baixa, conta e importa "
            "tudo em fila sem bloquear o player.");
        d.badge = Badge::Manual;
        d.badgeIcon = QStringLiteral("playlist_add_check");
    } else {
        // Preparation is tested before finished because it follows a finished import; the other
        // way round, the header would call the catalog ready while it is still being prepared.
        if (in.preparingCatalog) {
            d.headerTitle = QStringLiteral("Preparando catalogo...");
            d.headerSubtitle = QStringLiteral("A importacao terminou. Estamos atualizando as contagens, "
                                              "categorias e filtros antes de liberar a Home.");
        } else if (finished) {
            d.headerTitle = QStringLiteral("Seu catalogo esta pronto");
            d.headerSubtitle = QStringLiteral("A recuperacao foi concluida com sucesso. Seu catalogo esta "
                                              "completo e disponivel para explorar.");
        } else if (failed) {
            d.headerTitle = QStringLiteral("Vamos retomar seu catalogo");
            d.headerSubtitle = QStringLiteral("A recuperacao foi interrompida, mas ja sabemos onde estava o "
                                              "problema. Voce pode retomar agora e continuar navegando "
                                              "enquanto completamos tudo por aqui.");
        } else {
            d.headerTitle = QStringLiteral("Estamos completando seu catalogo");
            d.headerSubtitle = QStringLiteral("A importacao inicial foi interrompida. Vamos continuar a "
                                              "recuperacao agora. Voce pode ocultar esta tela e navegar pelo "
                                              "catalogo enquanto completamos tudo por aqui.");
        }
        if (in.preparingCatalog) {
            d.badge = Badge::PreparingRing;
            // With 3 of 5 seconds left the ring is at (5 - 3) / 5.0 = 0.4. The cast to double
            // matters: integer division would give 0 until the last second.
            d.ringValue = clampedRing((preparationStartSeconds - in.preparationSeconds)
                                      / double(preparationStartSeconds));
            d.badgeIcon = QStringLiteral("tune");
        } else if (finished) {
            d.badge = Badge::FinishedRing;
            d.ringValue = 1;
            // Tested after finished, though the two cannot meet: a countdown needs either no job
            // or a failed one.
            d.badgeIcon = QStringLiteral("check");
        } else if (d.countdownActive) {
            d.badge = Badge::CountdownRing;
            // With 7 of 10 seconds left this gives 0.3, so the ring fills while the number inside
            // it falls.
            d.ringValue = clampedRing((countdownStartSeconds - in.countdownSeconds)
                                      / double(countdownStartSeconds));
            d.badgeIcon = QStringLiteral("hourglass_top");
            d.badgeSeconds = QString::number(in.countdownSeconds);
        } else {
            // Reached by a job still under way and by a failed one whose automatic recovery has
            // started. ringValue keeps its 0, as this ring is not a determinate one.
            d.badge = Badge::SpinningRing;
            d.badgeIcon = QStringLiteral("sync");
        }
    }

    d.linkFieldEnabled = !d.running;
    d.reimportEnabled = !d.running && d.reimportAllowed;
    if (shown && !d.reimportAllowed)
        d.blockedReimportText = blockedReimportTextFor(*shown);
    d.errorText = in.errorText;

    // Without a job the card's fields keep their defaults, and preparationVisible stays false even
    // if the catalog is being prepared.
    if (shown) {
        d.statusTone = finished ? StatusTone::Finished : failed ? StatusTone::Failed : StatusTone::Running;
        d.statusIcon = finished ? QStringLiteral("check")
            : failed            ? QStringLiteral("support_agent")
                                : QStringLiteral("cloud_sync");
        d.statusTitle = statusTitleFor(*shown);
        // The second argument is true in the manual look, which adds the row with the date.
        d.statusRows = statusRowsFor(*shown, !d.onboardingLook);
        d.preparationVisible = in.preparingCatalog;
        d.manualResumeVisible = !d.onboardingLook && failed && shown->recoverable;
    }
    // Text and progress are filled in even when preparationVisible is false. Below 1 second the
    // number is left out, so "0s" is not shown.
    d.preparationText = in.preparationSeconds >= 1
        ? QStringLiteral("Preparando catalogo... %1s").arg(in.preparationSeconds)
        : QStringLiteral("Preparando catalogo...");
    d.preparationProgress = clampedRing((preparationStartSeconds - in.preparationSeconds)
                                        / double(preparationStartSeconds));
    d.manualResumeEnabled = !working;

    if (d.onboardingLook) {
        // The actions go from the most specific to the fallback. A finished job offers the
        // catalog, but the button stays disabled during the preparation because hidingAllowed is
        // false then.
        if (finished) {
            d.onboardingAction = OnboardingAction::explore;
            d.onboardingButtonText = QStringLiteral("Explorar seu catalogo");
            // Comes before the hiding test, so a recoverable failed job can be resumed by hand
            // while the countdown still runs. The dereference is valid because `failed` implies a
            // job.
            d.onboardingButtonEnabled = !d.busy && d.hidingAllowed;
        } else if (failed && shown->recoverable) {
            d.onboardingAction = OnboardingAction::resume;
            d.onboardingButtonText = QStringLiteral("Retomar recuperacao");
            // An unread job blocks resuming, as that would start a second import. The hide button
            // below looks only at busy, since hiding starts nothing.
            d.onboardingButtonEnabled = !working;
        } else if (d.hidingAllowed) {
            d.onboardingAction = OnboardingAction::hide;
            d.onboardingButtonText = QStringLiteral("Ocultar esta tela");
            d.onboardingButtonEnabled = !d.busy;
        } else {
            // For example, recovery without a job and with 10 seconds left: the countdown is
            // active, hiding is refused, and the disabled button reads "A recuperacao comeca em 10
            // s".
            d.onboardingAction = OnboardingAction::wait;
            d.onboardingButtonText = QStringLiteral("A recuperacao comeca em %1 s").arg(in.countdownSeconds);
            d.onboardingButtonEnabled = false;
        }
    }
    return d;
}

std::optional<QString> jobDateText(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    // A copy, since the separator is replaced in place. "2026-03-01 08:05:00" becomes
    // "2026-03-01T08:05:00" and comes out as "01/03/2026 08:05".
    QString iso = *text;
    // The backend writes "2026-03-01 08:05:00"; ISO-8601 wants a "T" there.
    const auto blank = std::find_if(iso.begin(), iso.end(), [](QChar c) { return c.isSpace(); });
    if (blank != iso.end())
        *blank = QLatin1Char('T');
    // Without a zone the time is local; "Z" and offsets are converted to it.
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString blockedReimportTextFor(const ImportJobModel &job)
{
    // An absent or unreadable date falls back to the interval: with intervalDays at 7 the text
    // ends in "a cada 7 dias."
    if (const std::optional<QString> date = jobDateText(job.nextAllowedAt))
        return QStringLiteral("Proxima reimportacao manual disponivel em ") + *date + QLatin1Char('.');
    return QStringLiteral("Reimportacao manual disponivel a cada %1 dias.").arg(job.intervalDays);
}

QString statusLabel(const QString &status)
{
    // Upper and lower case are treated alike here, unlike in ImportController::_feedbackFor(). An
    // unknown status gets a general label instead of being shown raw.
    const QString lower = status.toLower();
    if (lower == QLatin1String("pending"))
        return QStringLiteral("Na fila");
    if (lower == QLatin1String("checking_link"))
        return QStringLiteral("Verificando lista");
    if (lower == QLatin1String("downloading"))
        return QStringLiteral("Baixando lista");
    if (lower == QLatin1String("importing"))
        return QStringLiteral("Importando catalogo");
    if (lower == QLatin1String("finished"))
        return QStringLiteral("Concluida");
    if (lower == QLatin1String("failed"))
        return QStringLiteral("Interrompida");
    return QStringLiteral("Processando");
}

QString statusTitleFor(const ImportJobModel &job)
{
    // Only a finished job is told apart by its origin; a failed or running manual reimport has the
    // same title as any other import.
    if (job.isFinished())
        return job.originContext == ImportJobModel::originManualReimport
            ? QStringLiteral("Atualização concluída")
            : QStringLiteral("Catalogo concluido.");
    if (job.isFailed())
        return QStringLiteral("A ultima importacao foi interrompida.");
    return QStringLiteral("Importacao em andamento.");
}

QList<StatusRow> statusRowsFor(const ImportJobModel &job, bool manualLook)
{
    QList<StatusRow> rows{{QStringLiteral("Status"), statusLabel(job.status)}};
    // The position is optional, so a position of 0 still gets its row, while the counts below
    // leave theirs out at 0.
    if (job.queuePosition)
        rows.append({QStringLiteral("Posicao na fila"), QString::number(*job.queuePosition)});
    if (job.estimatedItems > 0)
        rows.append({QStringLiteral("Itens estimados"), QString::number(job.estimatedItems)});
    // With 120 items this reads, for instance, "120 (80 filmes, 30 series, 10 TV)". The four
    // numbers fill the markers in the order of the arg() calls.
    if (job.importedCount > 0)
        rows.append({QStringLiteral("Importados"),
                     QStringLiteral("%1 (%2 filmes, %3 series, %4 TV)")
                         .arg(job.importedCount)
                         .arg(job.movieCount)
                         .arg(job.seriesCount)
                         .arg(job.liveCount)});
    // The sum makes sure that there is something new to list. Kinds at 0 are skipped: 3 movies, 0
    // series and 2 live give "3 filmes, 2 TV".
    if (job.isManualReimport() && job.newMovieCount + job.newSeriesCount + job.newLiveCount > 0) {
        QStringList parts;
        if (job.newMovieCount > 0)
            parts.append(QStringLiteral("%1 filmes").arg(job.newMovieCount));
        if (job.newSeriesCount > 0)
            parts.append(QStringLiteral("%1 episódios").arg(job.newSeriesCount));
        if (job.newLiveCount > 0)
            parts.append(QStringLiteral("%1 TV").arg(job.newLiveCount));
        rows.append({QStringLiteral("Itens novos"), parts.join(QStringLiteral(", "))});
    }
    if (manualLook && job.isFinished()) {
        // The finishing time, else the last update when that gives no date.
        std::optional<QString> when = jobDateText(job.finishedAt);
        if (!when)
            when = jobDateText(job.updatedAt);
        if (when)
            rows.append({QStringLiteral("Quando"), *when});
    }
    return rows;
}

} // namespace telvora::import_overlay
