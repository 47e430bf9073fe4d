import QtQuick
import Telvora

// The "Episodios" row of a series: one card per episode of the chosen source
// group, as the page's model gives them (`episodes`, with the roles sourceId,
// label, subtitle, imageUrl, progress, selected, rating, watched, busy). An
// empty list shows the heading over an empty row. Forwards taps and watched
// toggles by the entry's index in the list.
HorizontalSection {
    id: carousel
    property var episodes
    signal episodeTapped(int index)
    signal episodeWatchedToggled(int index)

    title: "Episodios"
    model: episodes
    delegate: SourcePosterCard {
        required property int index
        required sourceId
        required label
        required subtitle
        required imageUrl
        required progress
        required selected
        required rating
        required watched
        required busy

        objectName: "episodeCard"
        height: ListView.view ? ListView.view.height : 0
        onTapped: carousel.episodeTapped(index)
        onWatchedToggled: carousel.episodeWatchedToggled(index)
    }
}
