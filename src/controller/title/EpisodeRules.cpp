/*
 * Reduces a series' playlist entries to one entry per episode and answers questions about the
 * result. Numbered entries are grouped by episodeKey, one copy is picked to represent each
 * episode, and withCanonicalEpisodeState then overlays the playback state found across all copies.
 * The watched checks work on the raw entries instead and need no merging first. The lookups by
 * episode take a list the caller has already built, and their "next" entry follows that list's
 * order. The remaining functions build labels and counts for display.
 */
#include "controller/title/EpisodeRules.h"

#include "controller/catalog/EpisodeToPlay.h"
#include "controller/title/CatalogDetailSelectionController.h"
#include "core/Clock.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace telvora::episode_rules {

using episode_to_play::isAfter;
using episode_to_play::isNumbered;
using episode_to_play::progressStarted;
using episode_to_play::sameEpisode;
using episode_to_play::sortedEpisodes;

namespace {

using Selection = CatalogDetailSelectionController;

// Whether every numbered episode among `sources` that `counts` admits has a
// watched copy; false when it admits none.
template<typename Predicate>
bool everyEpisodeWatched(const QList<CatalogSourceModel> &sources, Predicate counts)
{
    // `watched` is a subset of `keys`, so equal sizes mean equal sets. With 1:1 present twice and
    // watched once, and 1:2 unwatched, the sizes are 2 and 1 and the answer is false.
    QSet<QString> keys;
    QSet<QString> watched;
    for (const CatalogSourceModel &source : sources) {
        if (!isNumbered(source) || !counts(source))
            continue;
        const QString key = episodeKey(source);
        keys.insert(key);
        if (source.isWatched)
            watched.insert(key);
    }
    return !keys.isEmpty() && keys.size() == watched.size();
}

} // namespace

QString nowText()
{
    return Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString episodeKey(const CatalogSourceModel &source)
{
    // All unnumbered sources would share the empty key, so callers that group by key must filter
    // them out first, as those here do.
    if (!isNumbered(source))
        return {};
    return QStringLiteral("%1:%2").arg(*source.seasonNumber).arg(*source.episodeNumber);
}

QString sourceLabel(const CatalogSourceModel &source)
{
    return Selection::sourceLabel(source);
}

// One pass records, for each episode, its first copy and its copy from the selected group. If the
// group holds an episode twice, the later copy replaces the earlier one. An absent label, or one
// that matches nothing, leaves the first copies in place. Unnumbered sources skip the grouping and
// are never merged.
QList<CatalogSourceModel> episodesForSelectedSource(const QList<CatalogSourceModel> &sources,
                                                    const std::optional<QString> &selectedLabel)
{
    QList<CatalogSourceModel> extras;
    QStringList keys; // in the order of first appearance
    QHash<QString, CatalogSourceModel> firstCopies;
    QHash<QString, CatalogSourceModel> groupCopies;
    for (const CatalogSourceModel &source : sources) {
        if (!isNumbered(source)) {
            extras.append(source);
            continue;
        }
        const QString key = episodeKey(source);
        if (!firstCopies.contains(key)) {
            keys.append(key);
            firstCopies.insert(key, source);
        }
        if (selectedLabel && sourceLabel(source) == *selectedLabel)
            groupCopies.insert(key, source);
    }

    QList<CatalogSourceModel> episodes;
    episodes.reserve(keys.size() + extras.size());
    for (const QString &key : std::as_const(keys)) {
        const auto group = groupCopies.constFind(key);
        // Each key has an entry in firstCopies, so the lookup inserts nothing and the reference
        // stays valid. The full `sources` list is passed on, because the state may come from a
        // copy outside the group.
        const CatalogSourceModel &shown = group != groupCopies.cend() ? *group : firstCopies[key];
        episodes.append(withCanonicalEpisodeState(shown, sources));
    }
    episodes.append(extras);
    return sortedEpisodes(std::move(episodes));
}

CatalogSourceModel withCanonicalEpisodeState(const CatalogSourceModel &source,
                                             const QList<CatalogSourceModel> &sources)
{
    if (!isNumbered(source))
        return source;

    // The three picks follow different rules: latestPlayed goes by play time, lastWatched is the
    // last watched copy in list order, and firstStarted is the first started copy in list order.
    std::optional<CatalogSourceModel> latestPlayed;
    std::optional<CatalogSourceModel> lastWatched;
    std::optional<CatalogSourceModel> firstStarted;
    for (const CatalogSourceModel &copy : sources) {
        if (!sameEpisode(copy, source))
            continue;
        if (isAfter(copy.lastPlayedAt, latestPlayed ? latestPlayed->lastPlayedAt : std::nullopt))
            latestPlayed = copy;
        if (copy.isWatched)
            lastWatched = copy;
        if (!firstStarted && progressStarted(copy))
            firstStarted = copy;
    }

    // Starting from `source` keeps its id and group, so the entry still stands for its own stream
    // and only playback fields are overlaid.
    CatalogSourceModel merged = source;
    if (lastWatched) {
        merged.isWatched = true;
        merged.progressPercent = 100.0;
        if (lastWatched->positionSeconds)
            merged.positionSeconds = lastWatched->positionSeconds;
        if (lastWatched->durationSeconds)
            merged.durationSeconds = lastWatched->durationSeconds;
        // A watched copy without a completion time is given the current time, so the merged entry
        // has one whenever it is watched through this branch.
        merged.completedAt = lastWatched->completedAt ? lastWatched->completedAt : nowText();
        if (latestPlayed)
            merged.lastPlayedAt = latestPlayed->lastPlayedAt;
        return merged;
    }
    // The source's own progress wins when it is the first started copy, even
    // if another copy was played later.
    if (firstStarted && firstStarted->id != source.id) {
        // With copy 1 untouched and copy 2 at 40 percent, asking for copy 1 returns copy 1 showing
        // 40 percent and copy 2's position. The play time still comes from the latest played copy,
        // which may be a third one.
        merged.isWatched = false;
        merged.progressPercent = firstStarted->progressPercent;
        merged.positionSeconds = firstStarted->positionSeconds;
        merged.durationSeconds = firstStarted->durationSeconds;
        merged.completedAt.reset();
        if (latestPlayed)
            merged.lastPlayedAt = latestPlayed->lastPlayedAt;
        return merged;
    }
    return source;
}

bool isSeriesWatched(const QList<CatalogSourceModel> &sources)
{
    return everyEpisodeWatched(sources, [](const CatalogSourceModel &) { return true; });
}

bool isSeasonWatched(const QList<CatalogSourceModel> &sources, qint64 seasonNumber)
{
    return everyEpisodeWatched(sources, [seasonNumber](const CatalogSourceModel &source) {
        // An entry without a season number compares unequal to every number, so it is not counted.
        return source.seasonNumber == seasonNumber;
    });
}

std::optional<CatalogSourceModel> matchingEpisode(const QList<CatalogSourceModel> &episodes,
                                                  const CatalogSourceModel &source)
{
    const int index = indexOfEpisode(episodes, source);
    if (index < 0)
        return std::nullopt;
    return episodes.at(index);
}

int indexOfEpisode(const QList<CatalogSourceModel> &episodes, const CatalogSourceModel &source)
{
    for (int i = 0; i < episodes.size(); ++i) {
        if (sameEpisode(episodes.at(i), source))
            return i;
    }
    return -1;
}

CatalogSourceModel nextSeriesSourceAfterPlayback(const QList<CatalogSourceModel> &episodes,
                                                 const CatalogSourceModel &updated)
{
    const int index = indexOfEpisode(episodes, updated);
    if (index < 0)
        return updated;
    // The list's entry is returned, not `updated`, so the page gets the state the list carries. In
    // a list of 5, a watched entry at index 4 has no successor and is returned itself.
    if (updated.isWatched && index + 1 < episodes.size())
        return episodes.at(index + 1);
    return episodes.at(index);
}

std::optional<CatalogSourceModel> episodeForSeason(const QList<CatalogSourceModel> &episodes,
                                                   qint64 seasonNumber)
{
    QList<CatalogSourceModel> season;
    std::copy_if(episodes.cbegin(), episodes.cend(), std::back_inserter(season),
                 [seasonNumber](const CatalogSourceModel &e) { return e.seasonNumber == seasonNumber; });
    if (season.isEmpty())
        return std::nullopt;
    return episode_to_play::titlePageEpisode(season);
}

std::optional<QString> firstSourceLogo(const QList<CatalogSourceModel> &sources)
{
    for (const CatalogSourceModel &source : sources) {
        if (source.logoUrl && !source.logoUrl->isEmpty())
            return source.logoUrl;
    }
    return std::nullopt;
}

QString displayCatalogTitle(const CatalogItemModel &item)
{
    return item.contentType == QLatin1String("live") ? displayLiveTitle(item.title) : item.title;
}

QString displayLiveTitle(const QString &title)
{
    // Blank space, the quality tag with whatever is glued to it, optionally
    // one parenthesised note such as "(720p)", and trailing blank space.
    static const QRegularExpression qualityTag(
        QStringLiteral(R"(\s+(?:FHD|HD|SD)[^\s]*(?:\s*\([^)]*\))?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // "Canal Um FHD (720p)" becomes "Canal Um", and "Canal HD Um" stays because the tag must end
    // the title. Blank space is required before the tag, so a title that is only "HD" is kept.
    // Letters glued to the tag go with it, so a last word that merely begins with "SD" is removed
    // too.
    const QRegularExpressionMatch match = qualityTag.match(title);
    if (!match.hasMatch())
        return title;
    QString shown = title;
    return shown.remove(match.capturedStart(), match.capturedLength());
}

QList<SourceGroupCount> sourceGroupCounts(const QList<CatalogSourceModel> &sources)
{
    QList<SourceGroupCount> groups;
    QHash<QString, qsizetype> indexOf;
    for (const CatalogSourceModel &source : sources) {
        const QString label = sourceLabel(source);
        const auto found = indexOf.constFind(label);
        if (found == indexOf.cend()) {
            // The size is read before the append and is therefore the new group's index. These
            // indexes hold only until the sort below. Labels A, B, B, C end as B 2, A 1, C 1.
            indexOf.insert(label, groups.size());
            groups.append({label, 1});
        } else {
            ++groups[*found].count;
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const SourceGroupCount &a, const SourceGroupCount &b) { return a.count > b.count; });
    return groups;
}

QString unifiedSourceLabel(const CatalogItemModel &item, const CatalogSourceModel &source)
{
    return item.contentType == QLatin1String("live") ? source.rawTitle : sourceLabel(source);
}

QString movieSourceSubtitle(const CatalogSourceModel &source)
{
    QStringList parts;
    // A percent of 0 still counts as there and gives "0% assistido"; halves round away from zero,
    // so 49.5 reads 50.
    if (source.progressPercent && !source.isWatched)
        parts.append(QStringLiteral("%1% assistido").arg(std::lround(*source.progressPercent)));
    if (source.isWatched)
        parts.append(QStringLiteral("Assistido"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString episodeLabel(const CatalogSourceModel &source)
{
    if (!isNumbered(source))
        return source.rawTitle;
    // Two digits is a minimum width: episode 105 of season 1 gives "T01 E105".
    return QStringLiteral("T%1 E%2")
        .arg(*source.seasonNumber, 2, 10, QLatin1Char('0'))
        .arg(*source.episodeNumber, 2, 10, QLatin1Char('0'));
}

QString episodeSubtitle(const CatalogSourceModel &source)
{
    if (source.episodeTitle)
        return *source.episodeTitle;
    if (source.groupTitle)
        return *source.groupTitle;
    return source.rawTitle;
}

} // namespace telvora::episode_rules
