/*
 * Narrows a title's sources down to the one to play. _continueWatchingSource drops the inactive
 * ones and then splits: a series is reduced to one entry per episode, each with its merged state,
 * before an episode is picked, while other content is ranked by play time. Merging looks at the
 * copies of all groups, so progress made in one playlist group counts for the copy chosen from
 * another. The functions work on copies and leave the detail they are given unchanged.
 */
#include "controller/home/ContinueWatchingRules.h"

#include "controller/catalog/EpisodeToPlay.h"
#include "controller/title/CatalogDetailSelectionController.h"
#include "controller/title/EpisodeRules.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <utility>

namespace telvora::continue_watching {

namespace {

using Selection = CatalogDetailSelectionController;

template<typename Predicate>
QList<CatalogSourceModel> filtered(const QList<CatalogSourceModel> &sources, Predicate keep)
{
    QList<CatalogSourceModel> kept;
    std::copy_if(sources.cbegin(), sources.cend(), std::back_inserter(kept), keep);
    return kept;
}

QList<CatalogSourceModel> sortedLatestFirst(QList<CatalogSourceModel> sources)
{
    // Stable, so sources that compare equal keep their listed order and the earlier one wins when
    // the first is taken.
    std::stable_sort(sources.begin(), sources.end(),
                     [](const CatalogSourceModel &a, const CatalogSourceModel &b) {
                         return episode_to_play::compareLatestPlayedFirst(a, b) < 0;
                     });
    return sources;
}

bool hasLastPlayed(const CatalogSourceModel &source)
{
    return source.lastPlayedAt.has_value();
}

} // namespace

QString _continueSourceLabel(const CatalogSourceModel &source)
{
    return episode_rules::sourceLabel(source);
}

std::optional<QString> _continueInitialSourceLabel(const QList<CatalogSourceModel> &sources)
{
    return Selection::initialSourceLabel(sources);
}

QList<CatalogSourceModel> _continueEpisodesForLabel(const QList<CatalogSourceModel> &sources,
                                                    const std::optional<QString> &label)
{
    // A QHash has no dependable order, so this list gives the episodes a repeatable one before
    // they are sorted.
    QStringList keys; // in the order first met
    QHash<QString, CatalogSourceModel> picks;
    for (const CatalogSourceModel &source : sources) {
        if (!episode_to_play::isNumbered(source))
            continue;
        const QString key = episode_rules::episodeKey(source);
        if (!picks.contains(key)) {
            keys.append(key);
            picks.insert(key, source);
        } else if (label && _continueSourceLabel(source) == *label) {
            // With label "HD" and copies SD, HD, HD, SD of one episode, the first SD is stored,
            // each HD replaces it in turn and the last SD is ignored. Without a label the first
            // copy stays.
            picks.insert(key, source);
        }
    }

    QList<CatalogSourceModel> episodes;
    episodes.reserve(keys.size());
    // Merged against `sources`, not against the picks, because the copies that were passed over
    // may hold the progress.
    for (const QString &key : std::as_const(keys))
        episodes.append(_continueWithCanonicalEpisodeState(picks.value(key), sources));
    return episode_to_play::sortedEpisodes(std::move(episodes));
}

CatalogSourceModel _continueWithCanonicalEpisodeState(const CatalogSourceModel &source,
                                                      const QList<CatalogSourceModel> &sources)
{
    std::optional<CatalogSourceModel> latest;
    std::optional<CatalogSourceModel> watched;
    std::optional<CatalogSourceModel> progressed;
    for (const CatalogSourceModel &copy : sources) {
        if (copy.seasonNumber != source.seasonNumber || copy.episodeNumber != source.episodeNumber)
            continue;
        if (episode_to_play::isAfter(copy.lastPlayedAt, latest ? latest->lastPlayedAt : std::nullopt))
            latest = copy;
        // The last watched copy wins here, while the progress below is taken from the first copy
        // that has any.
        if (copy.isWatched)
            watched = copy;
        if (!progressed && episode_to_play::progressStarted(copy))
            progressed = copy;
    }
    const std::optional<QString> lastPlayedAt = latest ? latest->lastPlayedAt : std::nullopt;

    // Watched goes before progress: one copy at 40 % and another watched give a watched episode at
    // 100 %.
    if (watched) {
        CatalogSourcePatch patch;
        patch.isWatched = true;
        patch.progressPercent = 100.0;
        patch.positionSeconds = watched->positionSeconds;
        patch.durationSeconds = watched->durationSeconds;
        // A watched copy without a completion time gets the current time, so two calls on the same
        // input can differ in this field.
        patch.completedAt = watched->completedAt ? watched->completedAt : episode_rules::nowText();
        patch.lastPlayedAt = lastPlayedAt;
        return source.copyWith(patch);
    }
    // When the first copy with progress is `source` itself, its own progress already stands and
    // needs no patch.
    if (progressed && progressed->id != source.id) {
        CatalogSourcePatch patch;
        patch.isWatched = false;
        patch.progressPercent = progressed->progressPercent;
        patch.positionSeconds = progressed->positionSeconds;
        patch.durationSeconds = progressed->durationSeconds;
        patch.lastPlayedAt = lastPlayedAt;
        // The merged episode counts as unfinished, so a completion time on the picked copy must
        // not survive.
        patch.clearCompletedAt = true;
        return source.copyWith(patch);
    }
    return source;
}

std::optional<CatalogSourceModel> _continueWatchingSource(const CatalogDetailModel &detail)
{
    // Filtered before anything else, so the state of an inactive copy is not merged into an
    // episode either.
    const QList<CatalogSourceModel> active =
        filtered(detail.sources, [](const CatalogSourceModel &source) { return source.isActive; });
    if (active.isEmpty())
        return std::nullopt;

    if (detail.item.contentType == QLatin1String("series"))
        return episode_to_play::continueWatchingEpisode(
            _continueEpisodesForLabel(active, _continueInitialSourceLabel(active)));

    // Each fallback applies only if the step before found nothing. A source that hasStarted
    // accepts, played on Monday, therefore beats one it rejects that was played on Tuesday.
    QList<CatalogSourceModel> candidates = sortedLatestFirst(filtered(active, episode_to_play::hasStarted));
    if (candidates.isEmpty())
        candidates = sortedLatestFirst(filtered(active, hasLastPlayed));
    if (candidates.isEmpty())
        candidates = active;
    // The early return for an empty `active` guarantees that there is a first entry here.
    return candidates.first();
}

} // namespace telvora::continue_watching
