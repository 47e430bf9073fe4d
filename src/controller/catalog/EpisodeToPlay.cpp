/*
 * Picks one entry out of a title's sources through three separate policies built on shared
 * comparators. Each policy sorts a copy into episode order, looks for the entry played last, and
 * returns it or the one after it; when that gives nothing, it falls back through started, watched
 * or unwatched entries as its own rules say. The steps run from the strongest hint to the weakest,
 * so their order is the policy. Nothing is kept between calls, and the callers' lists stay as they
 * were.
 */
#include "controller/catalog/EpisodeToPlay.h"

#include "core/Failure.h"

#include <QTimeZone>

#include <algorithm>
#include <iterator>

namespace telvora::episode_to_play {

namespace {

// Needs only operator<, so it serves numbers, texts and flags alike (false before true). Zero
// means equal, which lets callers chain keys with "if (const int c = ...)".
template<typename T>
int compareValues(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

template<typename Predicate>
QList<CatalogSourceModel> filtered(const QList<CatalogSourceModel> &sources, Predicate keep)
{
    QList<CatalogSourceModel> kept;
    std::copy_if(sources.cbegin(), sources.cend(), std::back_inserter(kept), keep);
    return kept;
}

// Takes the list by value and sorts that copy. The stable sort matters: entries the comparator
// calls equal keep their incoming order, which decides ties wherever a caller takes the first one.
QList<CatalogSourceModel> sortedBy(QList<CatalogSourceModel> sources,
                                   int (*compare)(const CatalogSourceModel &, const CatalogSourceModel &))
{
    std::stable_sort(
        sources.begin(), sources.end(),
        [compare](const CatalogSourceModel &a, const CatalogSourceModel &b) { return compare(a, b) < 0; });
    return sources;
}

// Season, then episode number, an absent one as 0: the first two keys of
// both episode orders.
int compareSeasonAndEpisode(const CatalogSourceModel &a, const CatalogSourceModel &b)
{
    if (const int c = compareValues(a.seasonNumber.value_or(0), b.seasonNumber.value_or(0)))
        return c;
    return compareValues(a.episodeNumber.value_or(0), b.episodeNumber.value_or(0));
}

// Looks only at presence: an empty or unreadable text passes here although parseDateTime() gives
// none for it.
bool hasLastPlayed(const CatalogSourceModel &source)
{
    return source.lastPlayedAt.has_value();
}

} // namespace

// --- reading the played-at texts ----------------------------------------------

std::optional<QDateTime> parseDateTime(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QString normalized = text->trimmed();
    // Position 10 is where the time follows a yyyy-MM-dd date, so "2024-05-01 20:15:00" becomes
    // "2024-05-01T20:15:00". Trimming comes first because a leading blank would shift that
    // position; the size test guards the access.
    if (normalized.size() > 10 && normalized.at(10) == QLatin1Char(' '))
        normalized[10] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

bool isAfter(const std::optional<QString> &candidate, const std::optional<QString> &current)
{
    const std::optional<QDateTime> candidateTime = parseDateTime(candidate);
    if (!candidateTime)
        return false;
    const std::optional<QDateTime> currentTime = parseDateTime(current);
    // Compares instants, not texts: 12:00Z is after 13:00+02:00, which is 11:00Z. Equal times give
    // false, so the current one stays.
    return !currentTime || *candidateTime > *currentTime;
}

int compareLatestPlayedFirst(const CatalogSourceModel &a, const CatalogSourceModel &b)
{
    const std::optional<QDateTime> left = parseDateTime(a.lastPlayedAt);
    const std::optional<QDateTime> right = parseDateTime(b.lastPlayedAt);
    // The flags are true for a missing time: with only the left one missing this compares true
    // with false and gives 1, putting it behind. Both missing gives 0.
    if (!left || !right)
        return compareValues(!left, !right); // unreadable ones last
    return compareValues(right->toMSecsSinceEpoch(), left->toMSecsSinceEpoch());
}

std::optional<CatalogSourceModel> latestPlayedEpisode(const QList<CatalogSourceModel> &episodes)
{
    std::optional<CatalogSourceModel> latest;
    for (const CatalogSourceModel &episode : episodes) {
        // Until something is found the current time is absent, so the first readable one is taken;
        // from then on only a strictly later one replaces it.
        if (isAfter(episode.lastPlayedAt, latest ? latest->lastPlayedAt : std::nullopt))
            latest = episode;
    }
    return latest;
}

// --- what the title page and the continue row share ---------------------------

bool isNumbered(const CatalogSourceModel &source)
{
    return source.seasonNumber.has_value() && source.episodeNumber.has_value();
}

bool sameEpisode(const CatalogSourceModel &a, const CatalogSourceModel &b)
{
    const bool numbered = isNumbered(a);
    // A numbered entry never equals an unnumbered one, so past this test both are of the same kind
    // and one flag chooses the rule.
    if (numbered != isNumbered(b))
        return false;
    return numbered ? a.seasonNumber == b.seasonNumber && a.episodeNumber == b.episodeNumber : a.id == b.id;
}

int compareEpisodes(const CatalogSourceModel &a, const CatalogSourceModel &b)
{
    if (const int c = compareSeasonAndEpisode(a, b))
        return c;
    return compareValues(a.rawTitle, b.rawTitle);
}

QList<CatalogSourceModel> sortedEpisodes(QList<CatalogSourceModel> episodes)
{
    return sortedBy(std::move(episodes), compareEpisodes);
}

bool progressStarted(const CatalogSourceModel &source)
{
    return source.progressPercent.value_or(0) > 0;
}

bool hasStarted(const CatalogSourceModel &source)
{
    // The position test is strict: exactly 5 seconds with no progress has not started, 6 seconds
    // has. A watched entry never counts, however far its position.
    return !source.isWatched && (source.positionSeconds.value_or(0) > 5 || progressStarted(source));
}

// --- the title page -----------------------------------------------------------

CatalogSourceModel titlePageEpisode(const QList<CatalogSourceModel> &episodes)
{
    if (episodes.isEmpty())
        throw TypedError(Failure::Kind::unexpected, QStringLiteral("Nenhum episodio disponivel."));

    const QList<CatalogSourceModel> sorted = sortedEpisodes(episodes);
    // For the last index it gives that same entry, so a watched finale is offered again instead of
    // reading past the end.
    const auto entryAfter = [&sorted](qsizetype index) {
        return index + 1 < sorted.size() ? sorted.at(index + 1) : sorted.at(index);
    };

    // A latest entry that is neither watched nor above 0 % returns nothing here, and the choice
    // goes on to the fallbacks below.
    if (const std::optional<CatalogSourceModel> latest = latestPlayedEpisode(sorted)) {
        if (!latest->isWatched && progressStarted(*latest))
            return *latest;
        if (latest->isWatched) {
            // The first entry of the same episode: with two copies of one
            // episode in the list, the one after the first of them.
            const auto same = std::find_if(
                sorted.cbegin(), sorted.cend(),
                [&latest](const CatalogSourceModel &e) { return sameEpisode(e, *latest); });
            // The search cannot miss: the latest entry was taken from this sorted list and is the
            // same episode as itself.
            return entryAfter(std::distance(sorted.cbegin(), same));
        }
    }

    const auto lastIndexWhere = [&sorted](auto matches) {
        for (qsizetype i = sorted.size() - 1; i >= 0; --i) {
            if (matches(sorted.at(i)))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype lastStarted = lastIndexWhere(
        [](const CatalogSourceModel &e) { return !e.isWatched && progressStarted(e); });
    if (lastStarted >= 0)
        return sorted.at(lastStarted);
    const qsizetype lastWatched = lastIndexWhere([](const CatalogSourceModel &e) { return e.isWatched; });
    // When the last watched entry also ends the list there is nothing after it, so an unwatched
    // entry earlier in the list gets its turn below.
    if (lastWatched >= 0 && lastWatched + 1 < sorted.size())
        return sorted.at(lastWatched + 1);

    const auto firstUnwatched = std::find_if(sorted.cbegin(), sorted.cend(),
                                             [](const CatalogSourceModel &e) { return !e.isWatched; });
    return firstUnwatched != sorted.cend() ? *firstUnwatched : sorted.last();
}

// --- the continue-watching row ------------------------------------------------

std::optional<CatalogSourceModel> continueWatchingEpisode(const QList<CatalogSourceModel> &episodes)
{
    if (episodes.isEmpty())
        return std::nullopt;
    const QList<CatalogSourceModel> ordered = sortedEpisodes(episodes);

    // Positions in `ordered` of the played episodes, most recent first.
    QList<qsizetype> played;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        if (hasLastPlayed(ordered.at(i)))
            played.append(i);
    }
    // Sorts positions instead of entries, so the following episode is simply the next index. Equal
    // or unreadable times stay in episode order.
    std::stable_sort(played.begin(), played.end(), [&ordered](qsizetype a, qsizetype b) {
        return compareLatestPlayedFirst(ordered.at(a), ordered.at(b)) < 0;
    });
    if (!played.isEmpty()) {
        const qsizetype index = played.first();
        const CatalogSourceModel &last = ordered.at(index);
        if (!last.isWatched && progressStarted(last))
            return last;
        // With three episodes of which the second was played last and is watched, the index is 1
        // and the third is returned.
        if (last.isWatched)
            return index + 1 < ordered.size() ? ordered.at(index + 1) : last;
    }

    // Searches from the end, so of several started episodes the one furthest in episode order
    // wins, whatever their played times.
    const auto furthestStarted = std::find_if(ordered.crbegin(), ordered.crend(), hasStarted);
    if (furthestStarted != ordered.crend())
        return *furthestStarted;
    const auto firstUnwatched = std::find_if(ordered.cbegin(), ordered.cend(),
                                             [](const CatalogSourceModel &e) { return !e.isWatched; });
    // The last one is reached only when every episode is watched; the list is not empty, so last()
    // is valid.
    return firstUnwatched != ordered.cend() ? *firstUnwatched : ordered.last();
}

// --- the popular screen -------------------------------------------------------

QDateTime popularPlayedAt(const std::optional<QString> &text)
{
    // The epoch is built in UTC, so a missing time sorts as 0 milliseconds whatever the local
    // zone.
    return parseDateTime(text).value_or(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
}

int popularEpisodeOrder(const CatalogSourceModel &a, const CatalogSourceModel &b)
{
    if (const int c = compareSeasonAndEpisode(a, b))
        return c;
    return compareValues(a.id, b.id);
}

int popularMostRecentFirst(const CatalogSourceModel &a, const CatalogSourceModel &b)
{
    // The arguments are swapped to turn the ascending comparison into a descending one.
    return compareValues(popularPlayedAt(b.lastPlayedAt).toMSecsSinceEpoch(),
                         popularPlayedAt(a.lastPlayedAt).toMSecsSinceEpoch());
}

std::optional<CatalogSourceModel> popularPlaybackSource(const CatalogDetailModel &detail)
{
    const QList<CatalogSourceModel> candidates = filtered(
        detail.sources, [](const CatalogSourceModel &source) { return source.isActive; });
    if (candidates.isEmpty())
        return std::nullopt;

    // Watched or not makes no difference here. If no source was ever played, all compare equal at
    // the epoch and the first active one in the detail's order is taken.
    if (detail.item.contentType != QLatin1String("series"))
        return sortedBy(candidates, popularMostRecentFirst).first();

    const QList<CatalogSourceModel> ordered = sortedBy(candidates, popularEpisodeOrder);
    // Filtered from the ordered list, so of entries with the same played time the earliest episode
    // comes first.
    const QList<CatalogSourceModel> played = filtered(ordered, hasLastPlayed);
    if (!played.isEmpty()) {
        const CatalogSourceModel last = sortedBy(played, popularMostRecentFirst).first();
        if (!last.isWatched)
            return last;
        // Another copy of the same episode is not after it: the id is not
        // looked at.
        const auto next = std::find_if(
            ordered.cbegin(), ordered.cend(),
            [&last](const CatalogSourceModel &source) { return compareSeasonAndEpisode(source, last) > 0; });
        // With S1E2 under ids 10 and 11 and id 10 watched last, id 11 compares as 0 and is passed
        // over, and S1E3 is returned. After the final episode nothing is found and the search
        // below starts from the beginning.
        if (next != ordered.cend())
            return *next;
    }
    const auto unwatched = std::find_if(ordered.cbegin(), ordered.cend(),
                                        [](const CatalogSourceModel &source) { return !source.isWatched; });
    // With everything watched this goes back to the first entry, unlike the other two policies,
    // which end on the last one.
    return unwatched != ordered.cend() ? *unwatched : ordered.first();
}

} // namespace telvora::episode_to_play
