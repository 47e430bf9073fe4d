import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Telvora

// One watched entry as a rounded tile: the poster, the title, the subtitle
// (an episode's code and title, else the kind), the pills ("Assistido", the
// completion date and the rating when there are ones) and a chevron. A click
// anywhere opens the title (`tapped`).
Rectangle {
    id: tile
    required property string title
    required property string contentType
    required property string posterUrl
    required property string subtitle
    required property string dateLabel  // "" for none
    required property string ratingText // "" for none
    signal tapped()

    implicitHeight: row.implicitHeight + 20
    radius: 12
    color: Qt.alpha(AppTheme.panel, 0.74)

    MouseArea {
        id: tap
        objectName: "historyTileTap"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }
    // The press's ink.
    Rectangle {
        anchors.fill: parent
        radius: tile.radius
        color: AppTheme.white
        opacity: tap.pressed ? 0.06 : 0
        visible: opacity > 0
    }

    RowLayout {
        id: row
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 16

        Item {
            Layout.preferredWidth: 82
            Layout.preferredHeight: 120

            Rectangle {
                id: posterMask
                anchors.fill: parent
                radius: 8
                visible: false
            }
            CachedPosterImage {
                objectName: "historyPoster"
                anchors.fill: parent
                url: tile.posterUrl
                cacheBucket: "posters"
                placeholderIcon: tile.contentType === "live" ? "live_tv" : "movie"
                decodeWidth: width
                layer.enabled: true
                layer.effect: OpacityMask { maskSource: posterMask }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            AppText {
                objectName: "historyTitle"
                Layout.fillWidth: true
                text: tile.title
                font.pixelSize: 18
                font.weight: Font.Black
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            AppText {
                objectName: "historySubtitle"
                Layout.fillWidth: true
                Layout.topMargin: 6
                text: tile.subtitle
                color: AppTheme.textSecondary
                font.weight: Font.Bold
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 14
                spacing: 8

                InfoPill {
                    objectName: "historyWatchedPill"
                    iconName: "done_all"
                    iconColor: AppTheme.statusSuccess
                    text: "Assistido"
                }
                InfoPill {
                    objectName: "historyDatePill"
                    visible: tile.dateLabel.length > 0
                    iconName: "event_available"
                    iconColor: AppTheme.textPrimary
                    text: tile.dateLabel
                }
                InfoPill {
                    objectName: "historyRatingPill"
                    visible: tile.ratingText.length > 0
                    iconName: "star"
                    iconColor: AppTheme.mediaBadgeStar
                    text: tile.ratingText
                }
            }
        }

        AppIcon {
            name: "chevron_right"
            size: 24
            color: AppTheme.textSecondary
        }
    }
}
