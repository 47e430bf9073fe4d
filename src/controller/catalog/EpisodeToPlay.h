#pragma once

#include "model/catalog/CatalogDetailModel.h"
#include "model/catalog/CatalogSourceModel.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace telvora::episode_to_play {

// Which entry a play button starts, for the three places that offer one: the
// title page, the home's continue-watching row and the popular screen. A
// series arrives as a flat list of playlist entries, the same episode possibly
// once per playlist group, each copy with its own progress. Pure functions.
//
// The three policies differ on purpose:
// - grouping: the title page and the continue row pick among one entry per
//   episode of one group (their callers build that list, each its own way);
//   popular picks among every active entry of the title, whatever its group.
// - order: the title page and the continue row sort by season, episode
//   number and raw title; popular by season, episode number and source id.
// - what counts as played: the title page only takes a readable last-played
//   time; the continue row and popular count any last-played text, the
//   continue row an unreadable one after every readable one, popular an
//   empty or unreadable one as the epoch.
// - the episode after a watched one: the title page and the continue row
//   take the next entry of the list; popular the first entry with a later
//   season or episode number.
// - what counts as started: the title page looks at the progress alone; the
//   continue row also at the position; popular at neither (an unwatched
//   latest entry is played as it is).
// - without a latest entry to play: the title page takes the last started
//   entry, else the one after the last watched; the continue row the
//   furthest started, else the first unwatched; popular the first unwatched.
//
// A numbered entry has both a season and an episode number.

// --- reading the played-at texts --------------------------------------------

// None for an absent or empty text; the first blank becomes "T" and the rest
// is read as ISO-8601 (optional fraction, optional Z or +-HH:MM; local time
// without a zone). None when it does not read.
std::optional<QDateTime> parseDateTime(const std::optional<QString> &text);
// The candidate reads and is later than the current one (or the current one
// does not read).
bool isAfter(const std::optional<QString> &candidate, const std::optional<QString> &current);
// Most recently played first; entries whose last-played time is missing or
// does not read come after the others and are equal among themselves.
// Negative, zero or positive.
int compareLatestPlayedFirst(const CatalogSourceModel &a, const CatalogSourceModel &b);
// The entry played last (the earlier of two with the same time); none when no
// entry has a readable time.
std::optional<CatalogSourceModel> latestPlayedEpisode(const QList<CatalogSourceModel> &episodes);

// --- what the title page and the continue row share -------------------------

bool isNumbered(const CatalogSourceModel &source);
// Whether two entries are the same episode: a numbered one by its season and
// episode numbers, an unnumbered one (an extra, a special) by its id, since
// two extras share the same absent numbers.
bool sameEpisode(const CatalogSourceModel &a, const CatalogSourceModel &b);
// Episode order: season, then episode number (absent = 0), then the raw
// title code unit by code unit. Negative, zero or positive.
int compareEpisodes(const CatalogSourceModel &a, const CatalogSourceModel &b);
// Sorted copy, stable over entries equal in all three keys.
QList<CatalogSourceModel> sortedEpisodes(QList<CatalogSourceModel> episodes);
// Progress counts as started above 0 % (absent = 0).
bool progressStarted(const CatalogSourceModel &source);
// Not watched, and more than 5 seconds in or more than 0 % (absent = 0).
bool hasStarted(const CatalogSourceModel &source);

// --- the title page ---------------------------------------------------------

// The episode the title page offers among its row of episodes, in episode
// order: the latest played one while it is started; the entry after it once
// it is watched (itself when it is the last); else the last started one;
// else the entry after the last watched one; else the first unwatched one;
// else the last one. Throws a TypedError ("Nenhum episodio disponivel.") for
// an empty list, which the page never passes.
CatalogSourceModel titlePageEpisode(const QList<CatalogSourceModel> &episodes);

// --- the continue-watching row ----------------------------------------------

// The episode the row plays among its episodes, in episode order: the most
// recently played one while it has progress, the one after it once it is
// watched (itself when it is the last), else the furthest started one
// (position or progress), else the first unwatched one, else the last one.
// None for no episodes.
std::optional<CatalogSourceModel> continueWatchingEpisode(const QList<CatalogSourceModel> &episodes);

// --- the popular screen -----------------------------------------------------

// The last-played time as popular sorts by it: a missing or empty text, or
// one that does not read, gives the epoch.
QDateTime popularPlayedAt(const std::optional<QString> &text);
// Ascending by season, then episode number (absent = 0), then source id.
// Negative, zero or positive.
int popularEpisodeOrder(const CatalogSourceModel &a, const CatalogSourceModel &b);
// Descending by popularPlayedAt of the last-played time: the most recently
// played first. Negative, zero or positive.
int popularMostRecentFirst(const CatalogSourceModel &a, const CatalogSourceModel &b);
// The source the popular screen's play starts, among the detail's active
// sources (in the detail's order; every sort is stable):
// - not a series: the most recently played one;
// - a series, in popular's episode order: the most recently played entry (an
//   empty last-played text counts as played) while it is not watched, else
//   the first entry after it by season and episode; else the first unwatched
//   one; else the first one.
// None without an active source.
std::optional<CatalogSourceModel> popularPlaybackSource(const CatalogDetailModel &detail);

} // namespace telvora::episode_to_play
