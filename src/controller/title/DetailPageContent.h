#pragma once

#include "controller/title/DetailPageRules.h"
#include "model/catalog/CatalogDetailModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace telvora::detail_page {

// Everything the loaded title page shows, derived in one pass from the
// detail, the page's copy of the sources and the user's choice. Pure: the
// page controller holds the inputs and hands the rows to its row models,
// which repaint only the rows whose values changed.

// The most tiles the source selector shows: a movie's or channel's sources,
// a series' groups.
inline constexpr int movieSourceTileLimit = 10;
inline constexpr int seriesGroupTileLimit = 8;

struct PageInputs {
    // The detail the page is bound to.
    CatalogDetailModel detail;
    // The page's copy of the sources and the user's choice among them.
    QList<CatalogSourceModel> sources;
    std::optional<QString> selectedSourceLabel;
    std::optional<qint64> selectedMovieSourceId;
    std::optional<CatalogSourceModel> chosenEpisode;
    bool favorite = false;
    // The seasons and episodes whose watched change is on its way.
    QSet<qint64> busySeasons;
    QSet<qint64> busyEpisodes;
    // The similar titles of this detail; none until they have come.
    QList<CatalogItemModel> similar;
};

// The hero's values; the view hears of them at once when any differs.
struct Hero {
    PanelKind panel = PanelKind::movie;
    QString kindLabel;
    QString title;
    QString originalTitle;
    QString posterUrl;
    QString backdropUrl;
    // Maps: value, label, icon, highlight.
    QVariantList metaPills;
    QString genres;
    QString overview;
    bool watched = false;
    bool hasWatchedAction = false;
    QString watchedTooltip;
    QString unwatchedTooltip;
    // Percent, or -1 for no bar.
    double posterProgress = -1;
    bool hasPosterPlay = false;
    QString playButtonText;
    bool showMovieSources = false;
    bool showSeriesGroups = false;
    // The source shown and played.
    std::optional<CatalogSourceModel> shownSource;
    bool favorite = false;
    bool operator==(const Hero &) const = default;
};

// The rows, each a map from role name to value (the roles the page's row
// models declare).
struct PageContent {
    Hero hero;
    // A movie's or channel's sources (key "s:<id>"), or a series' groups
    // when it has more than one source (key "g:<label>").
    QList<QVariantMap> sourceTiles;
    // A series' seasons and the episodes of its chosen group; none otherwise.
    QList<QVariantMap> seasons;
    QList<QVariantMap> episodes;
    // The cast row and the people it shows, in the same order; none for a
    // channel.
    QList<QVariantMap> people;
    QList<ContentContributorModel> castPeople;
    // The similar titles; none for a channel.
    QList<QVariantMap> similar;
};

PageContent derivePage(const PageInputs &inputs);

} // namespace telvora::detail_page
