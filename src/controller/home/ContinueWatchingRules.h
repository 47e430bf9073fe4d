#pragma once

#include "model/catalog/CatalogDetailModel.h"
#include "model/catalog/CatalogSourceModel.h"

#include <QList>
#include <QString>

#include <optional>

namespace telvora::continue_watching {

// How the home's continue-watching row picks what its play button plays,
// straight from a title's detail and without the title page. A series arrives
// as a flat list of playlist entries, the same episode possibly once per
// playlist group, each copy with its own progress. Pure functions; the title
// page has similar rules of its own (episode_rules), and where a rule here is
// the same it is theirs.

// Not watched, and more than 5 seconds in or more than 0 % (absent = 0).
bool _continueHasStarted(const CatalogSourceModel &source);
// The group title trimmed, or "Fonte principal" when missing or empty.
QString _continueSourceLabel(const CatalogSourceModel &source);
// Episode order: season, then episode number (absent = 0), then the raw
// title. Negative, zero or positive.
int _continueCompareEpisodes(const CatalogSourceModel &a, const CatalogSourceModel &b);
// Most recently played first; entries whose last-played time is missing or
// does not read come after the others and are equal among themselves.
// Negative, zero or positive.
int _continueLatestFirst(const CatalogSourceModel &a, const CatalogSourceModel &b);

// The playlist group to play: the group of the started episode furthest in
// the series, else the group with the most entries (the first listed on a
// tie); none without sources.
std::optional<QString> _continueInitialSourceLabel(const QList<CatalogSourceModel> &sources);
// One entry per season and episode, in episode order: the last copy of the
// `label` group, else the first copy met, carrying the merged state of all
// its copies. Entries without a season or an episode number are left out.
QList<CatalogSourceModel> _continueEpisodesForLabel(const QList<CatalogSourceModel> &sources,
                                                    const std::optional<QString> &label);
// `source` with the state of every copy of its episode (same season and
// episode numbers) merged in: watched in any copy is watched at 100 %;
// otherwise the first copy with progress gives its progress. The last-played
// time is the latest readable one of all copies. Local only.
CatalogSourceModel _continueWithCanonicalEpisodeState(const CatalogSourceModel &source,
                                                      const QList<CatalogSourceModel> &sources);
// The episode to play: the most recently played one while it has progress,
// the one after it once it is watched (itself when it is the last), else the
// furthest started one, else the first unwatched one, else the last one.
// None for no episodes.
std::optional<CatalogSourceModel> _continueSmartEpisode(const QList<CatalogSourceModel> &episodes);

// The source the row's play button plays, among the detail's active sources;
// none when there is no active source or a series has no numbered episode.
std::optional<CatalogSourceModel> _continueWatchingSource(const CatalogDetailModel &detail);

} // namespace telvora::continue_watching
