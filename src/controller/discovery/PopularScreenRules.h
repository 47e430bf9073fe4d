#pragma once

#include "model/AuthSessionModel.h"
#include "model/ProfileModel.h"
#include "model/catalog/CatalogDetailModel.h"
#include "model/catalog/CatalogSourceModel.h"
#include "model/catalog/PopularSectionModel.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace telvora::popular_screen {

// The popular screen's own rules: which stream its direct play starts, the
// shelf icons, the title bar's label and avatar, the intro's total. Pure
// functions. The play rules are not the title page's (episode_rules) nor
// the continue-watching row's: a series here is one flat list of active
// entries, whatever their playlist group. The date reading is the title
// page's.

// A missing or empty text, or one that does not read, gives the epoch;
// otherwise the ISO-8601 date and time (a blank for the "T" accepted; local
// time without a zone).
QDateTime _popularDate(const std::optional<QString> &text);
// Ascending by season, then episode number (absent = 0), then source id.
// Negative, zero or positive.
int _popularEpisodeOrder(const CatalogSourceModel &a, const CatalogSourceModel &b);
// Descending by _popularDate of the last-played time: the most recently
// played first. Negative, zero or positive.
int _popularMostRecentSourceFirst(const CatalogSourceModel &a, const CatalogSourceModel &b);

// The source the play action starts, among the detail's active sources (in
// the detail's order; every sort is stable):
// - not a series: the most recently played one;
// - a series, in episode order: the most recently played entry (an empty
//   last-played text counts as played) while it is not watched, else the
//   first entry after it by season and episode; else the first unwatched
//   one; else the first one.
// None without an active source.
std::optional<CatalogSourceModel> _popularPlaybackSource(const CatalogDetailModel &detail);

// The icon of a shelf's icon key: "tv" live television, "rent" a price
// tag, "theaters" a cinema, any other a filled play circle.
QString _popularIcon(const QString &iconKey);

// The selected profile's name, or the account's login without one.
QString _profileLabel(const AuthSessionModel &session);
// The selected profile with its avatar address made absolute against the
// backend (what the pill draws); none without a selected profile.
std::optional<ProfileModel> _pillProfile(const AuthSessionModel &session);

// The titles of every shelf (a title on two shelves counts twice).
int _totalItems(const QList<PopularSectionModel> &sections);
// The intro's line under its title.
QString _introSummary(int total);
// The shelves that have titles, in the server's order.
QList<PopularSectionModel> _shownSections(const QList<PopularSectionModel> &sections);

} // namespace telvora::popular_screen
