/*
 * Works out what a title page displays from plain model values, choosing by content type and then
 * by which optional fields are filled. Series go through episode_rules and episode_to_play, which
 * merge the copies of an episode, while other types read the source list directly. The `shown`
 * argument of the image and hero functions is an optional source such as preferredSource returns.
 * The last two functions return a changed copy of a source and leave their input alone, and
 * nothing is kept between calls.
 */
#include "controller/title/DetailPageRules.h"

#include "controller/catalog/EpisodeToPlay.h"
#include "controller/title/EpisodeRules.h"
#include "core/Clock.h"

#include <algorithm>

namespace telvora::detail_page {

namespace {

// A text that is there but empty counts as absent, so the fallback chains below go on past it
// instead of returning an empty address.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// A watched source is not started, whatever its position. Otherwise more than 5 seconds is enough:
// 5 is not, 6 is. A missing position reads as 0, which leaves the decision to progressStarted.
bool sourceStarted(const CatalogSourceModel &source)
{
    return !source.isWatched
        && (source.positionSeconds.value_or(0) > 5 || episode_to_play::progressStarted(source));
}

} // namespace

PanelKind panelKind(const QString &contentType)
{
    if (contentType == QLatin1String("series"))
        return PanelKind::series;
    if (contentType == QLatin1String("live"))
        return PanelKind::live;
    return PanelKind::movie;
}

QString contentTypeLabel(const QString &contentType)
{
    switch (panelKind(contentType)) {
    case PanelKind::series: return QStringLiteral("Serie");
    case PanelKind::live: return QStringLiteral("TV ao vivo");
    case PanelKind::movie: break;
    }
    return QStringLiteral("Filme");
}

std::optional<CatalogSourceModel> preferredSource(const CatalogItemModel &item,
                                                  const QList<CatalogSourceModel> &sources,
                                                  const std::optional<QString> &selectedSourceLabel,
                                                  const std::optional<qint64> &selectedMovieSourceId,
                                                  const std::optional<CatalogSourceModel> &chosenEpisode)
{
    // Must come first, because the final fallback calls first(), which needs a non-empty list.
    if (sources.isEmpty())
        return std::nullopt;
    if (item.contentType == QLatin1String("series")) {
        const QList<CatalogSourceModel> episodes = episode_rules::episodesForSelectedSource(
            sources, selectedSourceLabel);
        // The list's own entry is returned rather than chosenEpisode, because the list carries the
        // freshly merged state of the episode's copies. An episode the list does not hold falls
        // through to the one to offer.
        if (chosenEpisode) {
            if (auto again = episode_rules::matchingEpisode(episodes, *chosenEpisode))
                return again;
        }
        return episode_to_play::titlePageEpisode(episodes);
    }
    if (selectedMovieSourceId) {
        // An id that is not among the sources is no error; the first source is taken instead.
        const auto chosen = std::find_if(sources.cbegin(), sources.cend(), [&](const CatalogSourceModel &s) {
            return s.id == *selectedMovieSourceId;
        });
        if (chosen != sources.cend())
            return *chosen;
    }
    return sources.first();
}

QString shownTitle(const CatalogDetailModel &detail)
{
    if (detail.detail && !detail.detail->title.isEmpty())
        return detail.detail->title;
    return episode_rules::displayCatalogTitle(detail.item);
}

// The first image present wins: the detail's poster, the item's, for a channel the logo of the
// shown source, then the first logo found in the source list. The result is empty only when all of
// these are missing.
std::optional<QString> posterAddress(const CatalogDetailModel &detail,
                                     const std::optional<CatalogSourceModel> &shown)
{
    // primaryPoster already falls back to the item's poster.
    if (auto poster = detail.primaryPoster(); present(poster))
        return poster;
    if (present(detail.item.posterUrl))
        return detail.item.posterUrl;
    if (detail.item.contentType == QLatin1String("live") && shown && present(shown->logoUrl))
        return shown->logoUrl;
    return episode_rules::firstSourceLogo(detail.sources);
}

std::optional<QString> backdropAddress(const CatalogDetailModel &detail,
                                       const std::optional<CatalogSourceModel> &shown)
{
    if (auto backdrop = detail.primaryBackdrop(); present(backdrop))
        return backdrop;
    if (present(detail.item.backdropUrl))
        return detail.item.backdropUrl;
    // Everything but a channel borrows its poster, and through posterAddress possibly a source
    // logo; a channel goes without a backdrop.
    if (detail.item.contentType != QLatin1String("live"))
        return posterAddress(detail, shown);
    return std::nullopt;
}

// A series is started when any entry of the full list is, even if another episode is shown. A
// movie looks only at the shown source: with one copy at 300 seconds and another at 0, the answer
// depends on which is selected.
bool heroStarted(const CatalogItemModel &item, const QList<CatalogSourceModel> &sources,
                 const std::optional<CatalogSourceModel> &shown)
{
    if (item.contentType == QLatin1String("series"))
        return std::any_of(sources.cbegin(), sources.cend(), sourceStarted);
    if (item.contentType == QLatin1String("movie"))
        return shown && sourceStarted(*shown);
    return false;
}

// One watched source is enough for a movie, while a series needs a watched copy of every numbered
// episode.
bool heroWatched(const CatalogItemModel &item, const QList<CatalogSourceModel> &sources)
{
    if (item.contentType == QLatin1String("series"))
        return episode_rules::isSeriesWatched(sources);
    if (item.contentType == QLatin1String("movie"))
        return std::any_of(sources.cbegin(), sources.cend(),
                           [](const CatalogSourceModel &s) { return s.isWatched; });
    return false;
}

bool hasWatchedAction(const CatalogItemModel &item)
{
    return item.contentType == QLatin1String("series") || item.contentType == QLatin1String("movie");
}

// The order of the tests matters: a channel keeps its own text even when `started` is true, and a
// started series is continued rather than offered as an episode to begin.
QString playButtonText(const CatalogItemModel &item, bool started)
{
    if (item.contentType == QLatin1String("live"))
        return QStringLiteral("Assistir canal");
    if (started)
        return QStringLiteral("Continuar assistindo");
    if (item.contentType == QLatin1String("series"))
        return QStringLiteral("Assistir episodio");
    return QStringLiteral("Assistir agora");
}

QList<MetaPill> metaPills(const CatalogItemModel &item, const std::optional<ContentDetailModel> &content)
{
    QList<MetaPill> pills;
    const std::optional<qint64> year = content && content->releaseYear ? content->releaseYear
                                                                       : item.releaseYear;
    if (year)
        pills.append(
            {QString::number(*year), QStringLiteral("Ano de lancamento"), QStringLiteral("calendar_today")});
    if (content && content->runtime)
        pills.append({QString::number(*content->runtime) + QStringLiteral(" min"), QStringLiteral("Duracao"),
                      QStringLiteral("schedule")});
    if (content && present(content->certification))
        pills.append(
            {*content->certification, QStringLiteral("Classificacao indicativa"), QStringLiteral("shield")});
    // One decimal, so 7.46 is shown as 7.5. This is the only highlighted pill.
    if (item.tmdbRating)
        pills.append({QString::number(*item.tmdbRating, 'f', 1), QStringLiteral("Avaliacao TMDb"),
                      QStringLiteral("star"), true});
    return pills;
}

QString shownOriginalTitle(const std::optional<ContentDetailModel> &content, const QString &title)
{
    if (!content || !present(content->originalTitle) || *content->originalTitle == title)
        return {};
    return *content->originalTitle;
}

CatalogSourceModel sourceAfterPlayback(const CatalogSourceModel &played,
                                       const PlaybackProgressModel &progress)
{
    CatalogSourceModel updated = played;
    // The playback fields are replaced together, so a completion time missing from `progress` also
    // clears the old one. Fields not assigned here, such as the id, stay those of `played`.
    updated.isWatched = progress.completed();
    updated.progressPercent = progress.progressPercent;
    updated.positionSeconds = progress.positionSeconds;
    updated.durationSeconds = progress.durationSeconds;
    updated.completedAt = progress.completedAt;
    updated.lastPlayedAt = progress.lastPlayedAt;
    return updated;
}

CatalogSourceModel sourceAfterWatchedToggle(const CatalogSourceModel &entry, bool watched)
{
    CatalogSourceModel changed = entry;
    changed.isWatched = watched;
    changed.progressPercent = watched ? 100.0 : 0.0;
    if (watched)
        changed.completedAt = episode_rules::nowText();
    else
        changed.completedAt.reset();
    return changed;
}

} // namespace telvora::detail_page
