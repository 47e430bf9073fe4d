import QtQuick
import QtQuick.Layouts
import Telvora

// The hero of the title page: the poster frame and, beside it, the kind, the
// title, the facts, genres and overview, the source choice and the play
// button, aligned at their bottom edges.
Item {
    id: hero
    required property CatalogDetailScreenController controller

    implicitHeight: Math.max(poster.height, info.implicitHeight)

    HeroPosterFrame {
        id: poster
        anchors.bottom: parent.bottom
        controller: hero.controller
    }

    Column {
        id: info
        objectName: "heroInfo"
        x: poster.width + 34
        anchors.bottom: parent.bottom
        width: Math.max(0, Math.min(hero.width - x, 860))

        AppText {
            objectName: "heroKind"
            text: hero.controller.kindLabel
            color: AppTheme.textSecondary
            font.weight: Font.Black
            font.letterSpacing: 0.8
        }
        Item { width: 1; height: 12 }
        AppText {
            objectName: "heroTitle"
            width: info.width
            text: hero.controller.title
            font.pixelSize: AppTheme.displayLargeSize
            font.weight: Font.Black
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Item { width: 1; height: 8; visible: originalTitle.visible }
        AppText {
            id: originalTitle
            objectName: "heroOriginalTitle"
            visible: text.length > 0
            width: info.width
            text: hero.controller.originalTitle
            color: AppTheme.textSecondary
            font.pixelSize: 18
            elide: Text.ElideRight
        }
        Item { width: 1; height: 18; visible: pills.visible }
        Flow {
            id: pills
            objectName: "heroFacts"
            visible: hero.controller.metaPills.length > 0
            width: info.width
            spacing: 10
            Repeater {
                model: hero.controller.metaPills
                MetaPill {
                    required property var modelData
                    value: modelData.value
                    label: modelData.label
                    iconName: modelData.icon
                    highlight: modelData.highlight
                }
            }
        }
        Item { width: 1; height: 14; visible: genres.visible }
        AppText {
            id: genres
            objectName: "heroGenres"
            visible: text.length > 0
            width: info.width
            text: hero.controller.genres
            font.pixelSize: 16
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 18; visible: overview.visible }
        AppText {
            id: overview
            objectName: "heroOverview"
            visible: text.length > 0
            width: info.width
            text: hero.controller.overview
            font.pixelSize: 16
            lineHeight: 1.45
            wrapMode: Text.Wrap
            maximumLineCount: 5
            elide: Text.ElideRight
        }
        Item { width: 1; height: 18; visible: groups.visible }
        SourceTileFlow {
            id: groups
            objectName: "seriesSourceGroups"
            visible: hero.controller.showSeriesGroups
            width: Math.min(info.width, 700)
            spacing: 8
            headingGap: 8
            tiles: hero.controller.sourceTiles
            onTileTapped: (row) => hero.controller.selectSourceTile(row)
        }
        Item { width: 1; height: 28 }
        AppButton {
            objectName: "heroPlayButton"
            iconName: "play_arrow"
            text: hero.controller.playButtonText
            enabled: hero.controller.playEnabled
            onClicked: hero.controller.play()
        }
        Item { width: 1; height: 18; visible: movieSources.visible }
        SourceTileFlow {
            id: movieSources
            objectName: "movieSourceSelector"
            visible: hero.controller.showMovieSources
            width: Math.min(info.width, 760)
            spacing: 10
            headingGap: 10
            tiles: hero.controller.sourceTiles
            onTileTapped: (row) => hero.controller.selectSourceTile(row)
        }
    }
}
