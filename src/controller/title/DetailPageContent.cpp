/*
 * Turns the page inputs into the values and row maps that the title page displays, without keeping
 * state between calls. The hero is derived first because it settles which source is shown, and the
 * season and episode rows mark their selection from that same source. Source tiles follow the
 * chosen label or source id instead. Content type decides which lists are filled: seasons and
 * episodes need a series, while people and similar titles are left empty for live content.
 */
#include "controller/title/DetailPageContent.h"

#include "controller/person/PersonPageRules.h"
#include "controller/catalog/EpisodeToPlay.h"
#include "controller/title/EpisodeRules.h"

#include <algorithm>

namespace telvora::detail_page {

namespace {

QString textOf(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

Hero heroOf(const PageInputs &in, const CatalogItemModel &item)
{
    const CatalogDetailModel &detail = in.detail;
    const PanelKind kind = panelKind(item.contentType);
    // Resolved once, so that artwork, progress, the started state and the play button all describe
    // the same source.
    const std::optional<CatalogSourceModel> shown = preferredSource(
        item, in.sources, in.selectedSourceLabel, in.selectedMovieSourceId, in.chosenEpisode);

    Hero hero;
    hero.panel = kind;
    hero.kindLabel = contentTypeLabel(item.contentType);
    hero.title = shownTitle(detail);
    hero.originalTitle = shownOriginalTitle(detail.detail, hero.title);
    hero.posterUrl = textOf(posterAddress(detail, shown));
    hero.backdropUrl = textOf(backdropAddress(detail, shown));
    for (const MetaPill &pill : metaPills(item, detail.detail)) {
        hero.metaPills.append(QVariantMap{{QStringLiteral("value"), pill.value},
                                          {QStringLiteral("label"), pill.label},
                                          {QStringLiteral("icon"), pill.icon},
                                          {QStringLiteral("highlight"), pill.highlight}});
    }
    if (detail.detail) {
        hero.genres = textOf(detail.detail->genres);
        hero.overview = textOf(detail.detail->overview);
    }
    const bool started = heroStarted(item, in.sources, shown);
    hero.watched = heroWatched(item, in.sources);
    hero.hasWatchedAction = hasWatchedAction(item);
    const bool movie = item.contentType == QLatin1String("movie");
    // The tooltips are named after the current state, not the action: the one for a watched title
    // offers to mark it unwatched. Every type other than a movie gets the series wording.
    hero.watchedTooltip = movie ? QStringLiteral("Marcar filme como nao assistido")
                                : QStringLiteral("Marcar serie como nao assistida");
    hero.unwatchedTooltip = movie ? QStringLiteral("Marcar filme como assistido")
                                  : QStringLiteral("Marcar serie como assistida");
    // A stored 0 stays 0, whereas a missing percentage or a title that is not a movie gives -1,
    // meaning no bar. The value remains in percent, unlike the episode rows' fraction.
    hero.posterProgress = movie && shown && shown->progressPercent ? *shown->progressPercent : -1;
    hero.hasPosterPlay = shown && kind != PanelKind::live;
    hero.playButtonText = playButtonText(item, started);
    // Uses the same threshold as sourceTilesOf, which builds no group tiles for a series with one
    // source or none. For the other panels a single source is enough.
    hero.showSeriesGroups = kind == PanelKind::series && in.sources.size() > 1;
    hero.showMovieSources = kind != PanelKind::series && !in.sources.isEmpty();
    hero.shownSource = shown;
    hero.favorite = in.favorite;
    return hero;
}

// A series gets one tile per group and everything else one per source. The "g:" and "s:" prefixes
// keep the two kinds of key apart, and a group tile carries an invalid QVariant as its source id
// because it stands for several sources.
QList<QVariantMap> sourceTilesOf(const PageInputs &in, bool series, bool live)
{
    QList<QVariantMap> tiles;
    if (series) {
        if (in.sources.size() <= 1)
            return tiles;
        const QList<episode_rules::SourceGroupCount> groups = episode_rules::sourceGroupCounts(in.sources);
        // mid() accepts a limit beyond the end, so shorter lists come through whole. Groups after
        // the eighth get no tile, even if one of them is selected.
        for (const auto &group : groups.mid(0, seriesGroupTileLimit)) {
            tiles.append(QVariantMap{
                {QStringLiteral("key"), QStringLiteral("g:") + group.label},
                {QStringLiteral("sourceId"), QVariant()},
                {QStringLiteral("label"), group.label},
                {QStringLiteral("title"), QStringLiteral("%1 (%2)").arg(group.label).arg(group.count)},
                {QStringLiteral("subtitle"), QString()},
                {QStringLiteral("selected"),
                 in.selectedSourceLabel && group.label == *in.selectedSourceLabel},
                {QStringLiteral("watched"), false},
                {QStringLiteral("showDetails"), true},
            });
        }
        return tiles;
    }
    // The cut follows list order, so when the selected source is the eleventh, none of the ten
    // tiles is marked selected.
    for (const CatalogSourceModel &source : in.sources.mid(0, movieSourceTileLimit)) {
        tiles.append(QVariantMap{
            {QStringLiteral("key"), QStringLiteral("s:%1").arg(source.id)},
            {QStringLiteral("sourceId"), source.id},
            {QStringLiteral("label"), episode_rules::sourceLabel(source)},
            {QStringLiteral("title"), episode_rules::unifiedSourceLabel(in.detail.item, source)},
            {QStringLiteral("subtitle"), live ? QString() : episode_rules::movieSourceSubtitle(source)},
            {QStringLiteral("selected"), in.selectedMovieSourceId == source.id},
            {QStringLiteral("watched"), source.isWatched},
            {QStringLiteral("showDetails"), !live},
        });
    }
    return tiles;
}

QList<QVariantMap> seasonRowsOf(const PageInputs &in, const std::optional<CatalogSourceModel> &shown)
{
    QList<QVariantMap> rows;
    // Rows come from the detail's seasons, so a season without any source still appears and its
    // episode count is the detail's. The watched state is read from the page's sources, which
    // carry the local changes.
    for (const SeasonDetailModel &season : in.detail.seasons) {
        // A missing or empty name is replaced by the number, as in "Temporada 3".
        const bool named = season.name && !season.name->isEmpty();
        rows.append(QVariantMap{
            {QStringLiteral("seasonNumber"), season.seasonNumber},
            {QStringLiteral("name"),
             named ? *season.name : QStringLiteral("Temporada %1").arg(season.seasonNumber)},
            {QStringLiteral("posterUrl"), textOf(season.posterUrl)},
            {QStringLiteral("episodeCount"), int(season.episodes.size())},
            {QStringLiteral("selected"), shown && shown->seasonNumber == season.seasonNumber},
            {QStringLiteral("watched"), episode_rules::isSeasonWatched(in.sources, season.seasonNumber)},
            {QStringLiteral("busy"), in.busySeasons.contains(season.seasonNumber)},
        });
    }
    return rows;
}

QList<QVariantMap> episodeRowsOf(const PageInputs &in, const std::optional<CatalogSourceModel> &shown)
{
    QList<QVariantMap> rows;
    // Only the chosen group's episodes become rows, so a change of label changes this list while
    // the season rows stay independent of the label itself.
    const QList<CatalogSourceModel> episodes = episode_rules::episodesForSelectedSource(
        in.sources, in.selectedSourceLabel);
    for (const CatalogSourceModel &entry : episodes) {
        // The progress entry below dereferences the percentage whenever this is true, so
        // progressStarted must hold only when a percentage is present. A watched episode shows no
        // bar whatever its percentage.
        const bool bar = episode_to_play::progressStarted(entry) && !entry.isWatched;
        const QString image = entry.thumbnailUrl && !entry.thumbnailUrl->isEmpty() ? *entry.thumbnailUrl
                                                                                   : textOf(entry.logoUrl);
        rows.append(QVariantMap{
            {QStringLiteral("sourceId"), entry.id},
            {QStringLiteral("label"), episode_rules::episodeLabel(entry)},
            {QStringLiteral("subtitle"), episode_rules::episodeSubtitle(entry)},
            {QStringLiteral("imageUrl"), image},
            {QStringLiteral("progress"), bar ? std::clamp(*entry.progressPercent, 0.0, 100.0) / 100.0 : -1.0},
            {QStringLiteral("selected"), shown && episode_to_play::sameEpisode(entry, *shown)},
            {QStringLiteral("rating"),
             entry.tmdbRating ? QString::number(*entry.tmdbRating, 'f', 1) : QString()},
            {QStringLiteral("watched"), entry.isWatched},
            {QStringLiteral("busy"), in.busyEpisodes.contains(entry.id)},
        });
    }
    return rows;
}

QList<QVariantMap> peopleRowsOf(const QList<ContentContributorModel> &people)
{
    QList<QVariantMap> rows;
    for (int i = 0; i < people.size(); ++i) {
        const ContentContributorModel &person = people.at(i);
        // The index keeps keys distinct when a person is credited twice or has no id: two people
        // without ids at positions 3 and 4 get "3:0" and "4:0". No one is skipped, so row numbers
        // match positions in the list passed in.
        rows.append(QVariantMap{
            {QStringLiteral("key"), QStringLiteral("%1:%2").arg(i).arg(person.entityTmdbId.value_or(0))},
            {QStringLiteral("name"), person.name},
            {QStringLiteral("roleText"),
             person_page::creditRoleText(person.characterName, person.job, person.role)},
            {QStringLiteral("imageUrl"),
             person_page::loadableImageUrl(person.profileUrl).value_or(QString())},
            {QStringLiteral("tappable"), person_page::opensPersonPage(person)},
        });
    }
    return rows;
}

QList<QVariantMap> similarRowsOf(const QList<CatalogItemModel> &similar)
{
    QList<QVariantMap> rows;
    for (const CatalogItemModel &item : similar) {
        rows.append(QVariantMap{
            {QStringLiteral("itemId"), item.id},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("line"), person_page::similarLine(item)},
            {QStringLiteral("posterUrl"), person_page::loadableImageUrl(item.posterUrl).value_or(QString())},
        });
    }
    return rows;
}

} // namespace

PageContent derivePage(const PageInputs &inputs)
{
    // A copy is needed because the inputs are const and the page's favorite flag must override the
    // one in the detail. Only heroOf receives this copy; the tiles still read the item inside the
    // inputs.
    CatalogItemModel item = inputs.detail.item;
    item.isFavorite = inputs.favorite;
    const bool series = item.contentType == QLatin1String("series");
    const bool live = item.contentType == QLatin1String("live");

    PageContent page;
    page.hero = heroOf(inputs, item);
    page.sourceTiles = sourceTilesOf(inputs, series, live);
    if (series) {
        // Must follow heroOf, which sets shownSource; before that no season or episode could be
        // marked selected.
        page.seasons = seasonRowsOf(inputs, page.hero.shownSource);
        page.episodes = episodeRowsOf(inputs, page.hero.shownSource);
    }
    if (!live) {
        page.castPeople = person_page::castPeople(inputs.detail.contributors);
        // Built from the stored cast list, not from all contributors, so that a row's index also
        // finds its person in castPeople.
        page.people = peopleRowsOf(page.castPeople);
        page.similar = similarRowsOf(inputs.similar);
    }
    return page;
}

} // namespace telvora::detail_page
