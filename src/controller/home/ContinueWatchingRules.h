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
// the same it is theirs. The episode to play among the row's episodes, what
// counts as started, the episode order and the play times are the row's
// policy in episode_to_play (EpisodeToPlay.h), beside the title page's and
// the popular screen's.

// The group title trimmed, or "Fonte principal" when missing or empty.
QString _continueSourceLabel(const CatalogSourceModel &source);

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
// The source the row's play button plays, among the detail's active sources:
// for a series episode_to_play::continueWatchingEpisode among the episodes of
// the initial group; otherwise the most recently played started source, else
// the most recently played one, else the first. None when there is no active
// source or a series has no numbered episode.
std::optional<CatalogSourceModel> _continueWatchingSource(const CatalogDetailModel &detail);

} // namespace telvora::continue_watching
