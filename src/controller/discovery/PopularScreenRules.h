#pragma once

#include "model/AuthSessionModel.h"
#include "model/ProfileModel.h"
#include "model/catalog/PopularSectionModel.h"

#include <QList>
#include <QString>

#include <optional>

namespace telvora::popular_screen {

// The popular screen's own rules: the shelf icons, the title bar's label and
// avatar, the intro's total. Pure functions. Which stream its direct play
// starts is the popular policy of episode_to_play (EpisodeToPlay.h), beside
// the title page's and the continue-watching row's.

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
