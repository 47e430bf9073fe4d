#pragma once

#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"

#include <QList>
#include <QString>

#include <optional>

namespace telvora::episode_rules {

// The title page's rules over a title's playlist entries. A series arrives as
// a flat list of entries, one per stream: the same episode may be there once
// per playlist group, each copy with its own progress. These functions turn
// that list into the one row of episodes for the chosen group, merge the state
// of an episode's copies and decide what counts as watched. Pure. The episode
// order, the reading of play times and the episode to offer are the title
// page's policy in episode_to_play (EpisodeToPlay.h), beside those of the
// continue-watching row and the popular screen.
//
// A numbered source has both a season and an episode number; its copies are
// the numbered sources with the same two numbers, whatever their group.

// The program clock's local time in the form the server writes its times in.
QString nowText();

// "season:episode" for a numbered source, empty otherwise.
QString episodeKey(const CatalogSourceModel &source);
// The group label: the group title trimmed, or "Fonte principal".
QString sourceLabel(const CatalogSourceModel &source);

// One entry per season and episode (the chosen group's copy, else the first
// copy of any group, carrying the merged state of all copies) plus every
// unnumbered source, in episode order. Never empty when there are sources.
QList<CatalogSourceModel> episodesForSelectedSource(const QList<CatalogSourceModel> &sources,
                                                    const std::optional<QString> &selectedLabel);
// `source` with the merged state of all copies of its episode: watched in any
// group is watched everywhere; a started episode shows its first started
// copy's progress. Unnumbered sources come back unchanged.
CatalogSourceModel withCanonicalEpisodeState(const CatalogSourceModel &source,
                                             const QList<CatalogSourceModel> &sources);
// Every numbered episode has a watched copy (false without numbered sources).
bool isSeriesWatched(const QList<CatalogSourceModel> &sources);
bool isSeasonWatched(const QList<CatalogSourceModel> &sources, qint64 seasonNumber);

// The first entry of `episodes` that is the same episode as `source`
// (episode_to_play::sameEpisode).
std::optional<CatalogSourceModel> matchingEpisode(const QList<CatalogSourceModel> &episodes,
                                                  const CatalogSourceModel &source);
// Its index in `episodes`, or -1.
int indexOfEpisode(const QList<CatalogSourceModel> &episodes, const CatalogSourceModel &source);
// Where the page goes after a playback (or a watched change) of `updated`,
// given the episode list as it is after the change: the entry after a watched
// one (itself when it is the last), else the entry itself; `updated` when the
// list does not hold it.
CatalogSourceModel nextSeriesSourceAfterPlayback(const QList<CatalogSourceModel> &episodes,
                                                 const CatalogSourceModel &updated);
// The episode a season card moves to: the episode to offer among that
// season's entries (episode_to_play::titlePageEpisode); none when the season
// has none.
std::optional<CatalogSourceModel> episodeForSeason(const QList<CatalogSourceModel> &episodes,
                                                   qint64 seasonNumber);

std::optional<QString> firstSourceLogo(const QList<CatalogSourceModel> &sources);
// A channel's title loses its trailing quality tag; other titles stay.
QString displayCatalogTitle(const CatalogItemModel &item);
QString displayLiveTitle(const QString &title);

// The series' source groups: label and number of sources, largest first,
// equal counts in order of first appearance.
struct SourceGroupCount {
    QString label;
    int count = 0;
    bool operator==(const SourceGroupCount &) const = default;
};
QList<SourceGroupCount> sourceGroupCounts(const QList<CatalogSourceModel> &sources);

// Texts of the source tiles and episode cards.
// A movie's tile: its group label; a channel's: the entry's raw title.
QString unifiedSourceLabel(const CatalogItemModel &item, const CatalogSourceModel &source);
// "<n>% assistido" while not watched and a percent is there, "Assistido"
// when watched, joined by " · ".
QString movieSourceSubtitle(const CatalogSourceModel &source);
// "T01 E05" for a numbered entry, the raw title otherwise.
QString episodeLabel(const CatalogSourceModel &source);
// The episode title, else the group title, else the raw title (an empty text
// counts as there).
QString episodeSubtitle(const CatalogSourceModel &source);

} // namespace telvora::episode_rules
