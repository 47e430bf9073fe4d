import QtQuick
import Telvora

// The title page's panel for the title's type: the hero, the refresh spinner
// while an enrichment refresh runs, then the sections of that type (a
// series' seasons and episodes; the cast and the similar titles of a movie or
// a series).
Column {
    id: panel
    required property CatalogDetailScreenController controller
    property real windowHeight: 720

    readonly property bool _series: controller.panel === CatalogDetailScreenController.SeriesPanel
    readonly property bool _live: controller.panel === CatalogDetailScreenController.LivePanel

    // Scrolls the series rows to their offsets (-1: leave a row as it is).
    function scrollRows(seasonOffset, episodeOffset, durationMs) {
        if (!sections.item)
            return;
        if (seasonOffset >= 0)
            sections.item.seasonRow.scrollTo(seasonOffset, durationMs);
        if (episodeOffset >= 0)
            sections.item.episodeRow.scrollTo(episodeOffset, durationMs);
    }

    Item { width: 1; height: 48 + panel.windowHeight * 0.08 }

    HeroInfo {
        width: panel.width
        controller: panel.controller
    }

    Item {
        width: 1
        height: 12
        visible: panel.controller.refreshing
    }
    AppSpinner {
        objectName: "refreshingIndicator"
        visible: panel.controller.refreshing
        size: 18
        strokeWidth: 2
    }

    Item { width: 1; height: 44 }

    Column {
        width: panel.width
        spacing: 34
        Loader {
            id: sections
            width: panel.width
            active: panel._series
            visible: active
            sourceComponent: Column {
                readonly property alias seasonRow: seasonRow
                readonly property alias episodeRow: episodeRow
                spacing: 34
                SeasonCarousel {
                    id: seasonRow
                    objectName: "seasonRow"
                    width: parent.width
                    seasons: panel.controller.seasons
                    onSeasonTapped: (seasonNumber) => panel.controller.tapSeason(seasonNumber)
                    onSeasonWatchedToggled: (seasonNumber) => panel.controller.toggleSeasonWatched(seasonNumber)
                }
                EpisodeCarousel {
                    id: episodeRow
                    objectName: "episodeRow"
                    width: parent.width
                    episodes: panel.controller.episodes
                    onEpisodeTapped: (index) => panel.controller.tapEpisode(index)
                    onEpisodeWatchedToggled: (index) => panel.controller.toggleEpisodeWatched(index)
                }
            }
        }
        PeopleCarousel {
            objectName: "peopleRow"
            width: panel.width
            visible: !panel._live
            people: panel.controller.peopleCards
            onPersonTapped: (index) => panel.controller.openPerson(index)
        }
        SimilarCarousel {
            objectName: "similarRow"
            width: panel.width
            visible: !panel._live
            titles: panel.controller.similarCards
            onTitleTapped: (index) => panel.controller.openSimilar(index)
        }
    }
}
