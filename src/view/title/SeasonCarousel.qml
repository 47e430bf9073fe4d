import QtQuick
import Telvora

// The "Temporadas" row of a series: one poster card per season, in the
// detail's order, as the page's model gives them (`seasons`, with the roles
// seasonNumber, name, posterUrl, episodeCount, selected, watched, busy).
// Without seasons it is only the note that they have not been enriched yet.
// Forwards taps and watched toggles by season number.
HorizontalSection {
    id: carousel
    property var seasons
    signal seasonTapped(int seasonNumber)
    signal seasonWatchedToggled(int seasonNumber)

    title: "Temporadas"
    emptyText: "Temporadas ainda nao enriquecidas."
    model: seasons
    delegate: SeasonPosterCard {
        required seasonNumber
        required name
        required posterUrl
        required episodeCount
        required selected
        required watched
        required busy

        objectName: "seasonCard"
        height: ListView.view ? ListView.view.height : 0
        onTapped: carousel.seasonTapped(seasonNumber)
        onWatchedToggled: carousel.seasonWatchedToggled(seasonNumber)
    }
}
