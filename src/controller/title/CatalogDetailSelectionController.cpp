/*
 * Holds one title's source list and what is selected in it, and supplies the rules that pick the
 * first selection. Binding a detail stores its sources, then derives the group label and the
 * source id from that same list. Watched and progress edits work on a copy of the list with
 * matching entries patched, and hand it to one setter. The private setters compare before they
 * store, so a property signal means a real change, while the public edits also emit `changed` when
 * nothing differed.
 */
#include "controller/title/CatalogDetailSelectionController.h"

#include "controller/catalog/EpisodeToPlay.h"
#include "core/Clock.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace telvora {

namespace {

// Three-way comparison built on `<` alone. Swapping the arguments gives descending order:
// compareValues(300, 900) is -1, so the side holding 900 sorts first when it is passed second.
template<typename T>
int compareValues(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

CatalogDetailSelectionController::CatalogDetailSelectionController(QObject *parent)
    : QObject(parent)
    , m_sourceModel(new CatalogSourceListModel(this))
{
}

CatalogDetailSelectionController::~CatalogDetailSelectionController() = default;

// --- rules ------------------------------------------------------------------

QString CatalogDetailSelectionController::sourceLabel(const CatalogSourceModel &source)
{
    // Trimming makes " HD " and "HD" one group, and a title of only spaces falls back to the main
    // label.
    const QString group = source.groupTitle.value_or(QString()).trimmed();
    return group.isEmpty() ? mainSourceLabel : group;
}

// The position must exceed 5 seconds: exactly 5 with no percentage and no watched flag is not
// playback. Any percentage above zero or the watched flag is enough alone.
bool CatalogDetailSelectionController::hasAnyPlayback(const CatalogSourceModel &source)
{
    return source.positionSeconds.value_or(0) > 5 || source.progressPercent.value_or(0) > 0
        || source.isWatched;
}

// Position outranks percentage, which outranks the last play time. A source marked watched through
// _markWatched has position 0 and 100 percent, so it sorts after one stopped at 30 seconds.
int CatalogDetailSelectionController::compareMoviePlaybackDesc(const CatalogSourceModel &a,
                                                               const CatalogSourceModel &b)
{
    if (const int c = compareValues(b.positionSeconds.value_or(0), a.positionSeconds.value_or(0)))
        return c;
    if (const int c = compareValues(b.progressPercent.value_or(0), a.progressPercent.value_or(0)))
        return c;
    return episode_to_play::compareLatestPlayedFirst(a, b);
}

std::optional<QString> CatalogDetailSelectionController::bestSourceLabel(
    const QList<CatalogSourceModel> &sources)
{
    // Labels are kept in order of first appearance because QHash iteration order is unspecified
    // and would make ties unpredictable.
    QStringList order;
    QHash<QString, int> counts;
    for (const CatalogSourceModel &source : sources) {
        const QString label = sourceLabel(source);
        if (!counts.contains(label))
            order.append(label);
        ++counts[label];
    }
    std::optional<QString> best;
    int bestCount = 0;
    for (const QString &label : std::as_const(order)) {
        // The strict comparison lets the earlier label win a tie: counts of 4, 6, 6 choose the
        // second. An empty list leaves the result unset.
        if (counts.value(label) > bestCount) {
            best = label;
            bestCount = counts.value(label);
        }
    }
    return best;
}

std::optional<QString> CatalogDetailSelectionController::initialSourceLabel(
    const QList<CatalogSourceModel> &sources)
{
    QList<CatalogSourceModel> started;
    std::copy_if(sources.cbegin(), sources.cend(), std::back_inserter(started), episode_to_play::hasStarted);
    if (started.isEmpty())
        return bestSourceLabel(sources);
    // Takes the group of the furthest started episode in episode order, not of the one played most
    // recently.
    return sourceLabel(episode_to_play::sortedEpisodes(std::move(started)).last());
}

std::optional<CatalogSourceModel> CatalogDetailSelectionController::initialMovieSource(
    const QList<CatalogSourceModel> &sources)
{
    QList<CatalogSourceModel> candidates;
    std::copy_if(sources.cbegin(), sources.cend(), std::back_inserter(candidates),
                 [](const CatalogSourceModel &source) { return source.isActive; });
    // Inactive sources are considered only when no source is active.
    if (candidates.isEmpty())
        candidates = sources;
    if (candidates.isEmpty())
        return std::nullopt;

    // The first by an ordering: the earliest of the best, as the list has them.
    const auto firstBy = [](const QList<CatalogSourceModel> &list, auto compare) {
        // Dereferencing needs a non-empty list, which both callers check first. The result is
        // returned as a copy, since the lists searched are local.
        return *std::min_element(list.cbegin(), list.cend(),
                                 [&compare](const CatalogSourceModel &a, const CatalogSourceModel &b) {
                                     return compare(a, b) < 0;
                                 });
    };

    QList<CatalogSourceModel> played;
    std::copy_if(candidates.cbegin(), candidates.cend(), std::back_inserter(played), hasAnyPlayback);
    if (!played.isEmpty())
        return firstBy(played, compareMoviePlaybackDesc);

    QList<CatalogSourceModel> withLastPlayed;
    std::copy_if(candidates.cbegin(), candidates.cend(), std::back_inserter(withLastPlayed),
                 [](const CatalogSourceModel &source) { return source.lastPlayedAt.has_value(); });
    if (!withLastPlayed.isEmpty())
        return firstBy(withLastPlayed, episode_to_play::compareLatestPlayedFirst);

    return candidates.first();
}

// --- state ------------------------------------------------------------------

QVariant CatalogDetailSelectionController::selectedMovieSourceIdValue() const
{
    return m_selectedMovieSourceId ? QVariant(*m_selectedMovieSourceId) : QVariant();
}

void CatalogDetailSelectionController::_setSources(const QList<CatalogSourceModel> &sources)
{
    // Callers must pass a separately edited list; changing the model's own list first would make
    // this comparison equal and lose the signal.
    if (sources == m_sourceModel->sources())
        return;
    m_sourceModel->setSources(sources);
    Q_EMIT sourcesChanged();
}

void CatalogDetailSelectionController::_setSelectedSourceLabel(std::optional<QString> label)
{
    if (label == m_selectedSourceLabel)
        return;
    m_selectedSourceLabel = std::move(label);
    Q_EMIT selectedSourceLabelChanged();
}

void CatalogDetailSelectionController::_setSelectedMovieSourceId(std::optional<qint64> id)
{
    if (id == m_selectedMovieSourceId)
        return;
    m_selectedMovieSourceId = id;
    Q_EMIT selectedMovieSourceIdChanged();
}

// Replaces any earlier choice, and an empty source list clears both label and id. Titles other
// than movies simply take the first source's id.
void CatalogDetailSelectionController::bindDetail(const CatalogDetailModel &detail)
{
    const QList<CatalogSourceModel> &sources = detail.sources;
    _setSources(sources);
    _setSelectedSourceLabel(initialSourceLabel(sources));
    std::optional<qint64> sourceId;
    if (detail.item.contentType == QLatin1String("movie")) {
        if (const auto chosen = initialMovieSource(sources))
            sourceId = chosen->id;
    } else if (!sources.isEmpty()) {
        sourceId = sources.first().id;
    }
    _setSelectedMovieSourceId(sourceId);
}

void CatalogDetailSelectionController::bindDetail(const CatalogDetailPayload &payload)
{
    bindDetail(payload.detail);
}

void CatalogDetailSelectionController::selectSourceLabel(const QString &label)
{
    _setSelectedSourceLabel(label);
    Q_EMIT changed();
}

void CatalogDetailSelectionController::selectMovieSource(const CatalogSourceModel &source)
{
    _setSelectedMovieSourceId(source.id);
    Q_EMIT changed();
}

void CatalogDetailSelectionController::replaceSource(const CatalogSourceModel &updated)
{
    // Both numbers are required because two empty optionals compare equal: without this check, an
    // update to one movie source would patch every source lacking the numbers.
    const bool matchEpisode = updated.seasonNumber && updated.episodeNumber;
    CatalogSourcePatch patch;
    patch.isWatched = updated.isWatched;
    patch.positionSeconds = updated.positionSeconds;
    patch.durationSeconds = updated.durationSeconds;
    patch.progressPercent = updated.progressPercent;
    patch.lastPlayedAt = updated.lastPlayedAt;
    patch.completedAt = updated.completedAt;
    patch.clearCompletedAt = !updated.isWatched;

    QList<CatalogSourceModel> next = sources();
    for (CatalogSourceModel &source : next) {
        const bool sameEpisode = matchEpisode && source.seasonNumber == updated.seasonNumber
            && source.episodeNumber == updated.episodeNumber;
        if (source.id == updated.id || sameEpisode)
            source = source.copyWith(patch);
    }
    _setSources(next);
    Q_EMIT changed();
}

template<typename Predicate>
void CatalogDetailSelectionController::_markWatched(bool watched, Predicate affected)
{
    // One patch is built before the loop, so all affected sources share the same completion time.
    // Position returns to 0 either way; only the percentage, 100 or 0, and the completion fields
    // depend on the direction.
    CatalogSourcePatch patch;
    patch.isWatched = watched;
    patch.progressPercent = watched ? 100.0 : 0.0;
    patch.positionSeconds = 0;
    if (watched)
        patch.completedAt = Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    else
        patch.clearCompletedAt = true;

    QList<CatalogSourceModel> next = sources();
    for (CatalogSourceModel &source : next) {
        if (affected(source))
            source = source.copyWith(patch);
    }
    _setSources(next);
    Q_EMIT changed();
}

void CatalogDetailSelectionController::setAllSourcesWatched(bool watched)
{
    _markWatched(watched, [](const CatalogSourceModel &) { return true; });
}

void CatalogDetailSelectionController::setSeriesWatched(bool watched)
{
    // Sources lacking a season or episode number are left as they are, unlike in
    // setAllSourcesWatched.
    _markWatched(watched, [](const CatalogSourceModel &source) {
        return source.seasonNumber.has_value() && source.episodeNumber.has_value();
    });
}

void CatalogDetailSelectionController::setSeasonWatched(qint64 seasonNumber, bool watched)
{
    _markWatched(watched, [seasonNumber](const CatalogSourceModel &source) {
        // An empty season number never equals the requested one, so no separate check is needed
        // for it.
        return source.seasonNumber == seasonNumber && source.episodeNumber.has_value();
    });
}

} // namespace telvora
