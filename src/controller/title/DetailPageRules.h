#pragma once

#include "model/catalog/CatalogDetailModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"
#include "model/catalog/PlaybackProgressModel.h"

#include <QList>
#include <QString>

#include <optional>

namespace telvora::detail_page {

// What the title page derives from its detail, the sources and the user's
// choice on every change: the source shown and played, the images, the hero's
// flags and texts. Pure; the page controller holds the state.

enum class PanelKind { movie, series, live };
// "series" and "live" have panels of their own; any other type is laid out
// as a movie.
PanelKind panelKind(const QString &contentType);
// "Serie", "TV ao vivo" or "Filme".
QString contentTypeLabel(const QString &contentType);

// The source the page shows and plays. A series: the chosen episode as the
// current episode list has it, else the episode to offer for the group; any
// other title: the chosen source, else the first one.
std::optional<CatalogSourceModel> preferredSource(const CatalogItemModel &item,
                                                  const QList<CatalogSourceModel> &sources,
                                                  const std::optional<QString> &selectedSourceLabel,
                                                  const std::optional<qint64> &selectedMovieSourceId,
                                                  const std::optional<CatalogSourceModel> &chosenEpisode);

// The enriched title when there is one, else the catalog title as shown.
QString shownTitle(const CatalogDetailModel &detail);
std::optional<QString> posterAddress(const CatalogDetailModel &detail,
                                     const std::optional<CatalogSourceModel> &shown);
std::optional<QString> backdropAddress(const CatalogDetailModel &detail,
                                       const std::optional<CatalogSourceModel> &shown);

// The hero's reading of the playback state.
bool heroStarted(const CatalogItemModel &item, const QList<CatalogSourceModel> &sources,
                 const std::optional<CatalogSourceModel> &shown);
bool heroWatched(const CatalogItemModel &item, const QList<CatalogSourceModel> &sources);
// Movies and series have a watched toggle; channels and unknown types none.
bool hasWatchedAction(const CatalogItemModel &item);
QString playButtonText(const CatalogItemModel &item, bool started);

// One fact of the hero: the text shown, its tooltip, an icon, highlighted.
struct MetaPill {
    QString value;
    QString label;
    QString icon;
    bool highlight = false;
    bool operator==(const MetaPill &) const = default;
};
QList<MetaPill> metaPills(const CatalogItemModel &item, const std::optional<ContentDetailModel> &content);
// The original title when it is there and differs from the shown one.
QString shownOriginalTitle(const std::optional<ContentDetailModel> &content, const QString &title);

// The played source as the player's progress left it.
CatalogSourceModel sourceAfterPlayback(const CatalogSourceModel &played,
                                       const PlaybackProgressModel &progress);
// An episode after its own watched toggle: watched at 100 % from now, or
// unwatched at 0 % without a completion time; position kept.
CatalogSourceModel sourceAfterWatchedToggle(const CatalogSourceModel &entry, bool watched);

// Scroll offsets of the series rows: one card plus the gap per index.
inline constexpr int seasonStep = 198;
inline constexpr int episodeStep = 228;
inline constexpr int followScrollMs = 360;
inline constexpr int seasonTapScrollMs = 320;

} // namespace telvora::detail_page
