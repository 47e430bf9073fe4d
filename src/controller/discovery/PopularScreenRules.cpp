/*
 * Small independent rules that turn a session and a list of shelves into what a screen shows. None
 * calls another or keeps state, so each can change alone; the caller passes the total on to the
 * summary text.
 */
#include "controller/discovery/PopularScreenRules.h"

#include "model/ImageUrl.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace telvora::popular_screen {

QString _popularIcon(const QString &iconKey)
{
    if (iconKey == QLatin1String("tv"))
        return QStringLiteral("live_tv");
    if (iconKey == QLatin1String("rent"))
        return QStringLiteral("sell");
    if (iconKey == QLatin1String("theaters"))
        return QStringLiteral("theaters");
    return QStringLiteral("play_circle_filled");
}

QString _profileLabel(const AuthSessionModel &session)
{
    return session.selectedProfile ? session.selectedProfile->name : session.account.login;
}

std::optional<ProfileModel> _pillProfile(const AuthSessionModel &session)
{
    if (!session.selectedProfile)
        return std::nullopt;
    ProfileModel profile = *session.selectedProfile;
    // Only the local copy is changed; the session's own profile keeps the address it came with.
    profile.avatarUrl = absoluteUrl(profile.avatarUrl);
    return profile;
}

int _totalItems(const QList<PopularSectionModel> &sections)
{
    // The sum starts at 0, so an empty list gives 0; shelves of 3, 0 and 2 titles give 5.
    return std::accumulate(
        sections.cbegin(), sections.cend(), 0,
        [](int total, const PopularSectionModel &section) { return total + int(section.items.size()); });
}

QString _introSummary(int total)
{
    return QString::number(total)
        + QStringLiteral(" titulos encontrados por tmdb_id nas listas atuais do TMDb.");
}

QList<PopularSectionModel> _shownSections(const QList<PopularSectionModel> &sections)
{
    QList<PopularSectionModel> shown;
    // Copies in list order, so empty shelves drop out without moving the others.
    std::copy_if(sections.cbegin(), sections.cend(), std::back_inserter(shown),
                 [](const PopularSectionModel &section) { return !section.items.isEmpty(); });
    return shown;
}

} // namespace telvora::popular_screen
