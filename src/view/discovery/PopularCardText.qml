import QtQuick
import Telvora

// The texts at the foot of a popular card: the title (30 px on a large
// card, 15 px otherwise, at most two lines), 8 px below the meta line, and
// on a large card its overview (at most three lines, at most 680 px wide).
Column {
    id: texts
    property string title
    property var metaTexts: []
    property string overview
    property bool large: false

    spacing: 0

    AppText {
        objectName: "popularCardTitle"
        width: parent.width
        text: texts.title
        font.pixelSize: texts.large ? 30 : 15
        font.weight: Font.Black
        lineHeight: 1.06
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }
    Item { width: 1; height: 8 }
    Flow {
        objectName: "popularCardMeta"
        width: parent.width
        spacing: 8
        Repeater {
            model: texts.metaTexts
            delegate: PopularMeta {
                required property string modelData
                text: modelData
            }
        }
    }
    Item {
        width: 1
        height: 12
        visible: overviewText.visible
    }
    AppText {
        id: overviewText
        objectName: "popularCardOverview"
        width: Math.min(parent.width, 680)
        visible: texts.large && texts.overview.length > 0
        text: texts.overview
        color: AppTheme.textSecondary
        lineHeight: 1.35
        maximumLineCount: 3
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }
}
