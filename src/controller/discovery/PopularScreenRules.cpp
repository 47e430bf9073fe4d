#include "controller/discovery/PopularScreenRules.h"

#include "controller/title/EpisodeRules.h"
#include "model/ImageUrl.h"

#include <QTimeZone>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace telvora::popular_screen {

namespace {

template<typename T>
int compareValues(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

QList<CatalogSourceModel> sortedBy(QList<CatalogSourceModel> sources,
                                   int (*compare)(const CatalogSourceModel &, const CatalogSourceModel &))
{
    std::stable_sort(
        sources.begin(), sources.end(),
        [compare](const CatalogSourceModel &a, const CatalogSourceModel &b) { return compare(a, b) < 0; });
    return sources;
}

// Comes after `last` in season and episode order; the id is not looked at.
bool comesAfter(const CatalogSourceModel &source, const CatalogSourceModel &last)
{
    const qint64 season = source.seasonNumber.value_or(0);
    const qint64 lastSeason = last.seasonNumber.value_or(0);
    return season > lastSeason
        || (season == lastSeason && source.episodeNumber.value_or(0) > last.episodeNumber.value_or(0));
}

} // namespace

QDateTime _popularDate(const std::optional<QString> &text)
{
    return episode_rules::parseDateTime(text).value_or(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
}

int _popularEpisodeOrder(const CatalogSourceModel &a, const CatalogSourceModel &b)
{
    if (const int c = compareValues(a.seasonNumber.value_or(0), b.seasonNumber.value_or(0)))
        return c;
    if (const int c = compareValues(a.episodeNumber.value_or(0), b.episodeNumber.value_or(0)))
        return c;
    return compareValues(a.id, b.id);
}

int _popularMostRecentSourceFirst(const CatalogSourceModel &a, const CatalogSourceModel &b)
{
    return compareValues(_popularDate(b.lastPlayedAt).toMSecsSinceEpoch(),
                         _popularDate(a.lastPlayedAt).toMSecsSinceEpoch());
}

std::optional<CatalogSourceModel> _popularPlaybackSource(const CatalogDetailModel &detail)
{
    QList<CatalogSourceModel> candidates;
    std::copy_if(detail.sources.cbegin(), detail.sources.cend(), std::back_inserter(candidates),
                 [](const CatalogSourceModel &source) { return source.isActive; });
    if (candidates.isEmpty())
        return std::nullopt;

    if (detail.item.contentType != QLatin1String("series"))
        return sortedBy(candidates, _popularMostRecentSourceFirst).first();

    const QList<CatalogSourceModel> ordered = sortedBy(candidates, _popularEpisodeOrder);
    QList<CatalogSourceModel> played;
    std::copy_if(ordered.cbegin(), ordered.cend(), std::back_inserter(played),
                 [](const CatalogSourceModel &source) { return source.lastPlayedAt.has_value(); });
    if (!played.isEmpty()) {
        const CatalogSourceModel last = sortedBy(played, _popularMostRecentSourceFirst).first();
        if (!last.isWatched)
            return last;
        const auto next = std::find_if(
            ordered.cbegin(), ordered.cend(),
            [&last](const CatalogSourceModel &source) { return comesAfter(source, last); });
        if (next != ordered.cend())
            return *next;
    }
    const auto unwatched = std::find_if(ordered.cbegin(), ordered.cend(),
                                        [](const CatalogSourceModel &source) { return !source.isWatched; });
    return unwatched != ordered.cend() ? *unwatched : ordered.first();
}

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
    profile.avatarUrl = absoluteUrl(profile.avatarUrl);
    return profile;
}

int _totalItems(const QList<PopularSectionModel> &sections)
{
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
    std::copy_if(sections.cbegin(), sections.cend(), std::back_inserter(shown),
                 [](const PopularSectionModel &section) { return !section.items.isEmpty(); });
    return shown;
}

} // namespace telvora::popular_screen
