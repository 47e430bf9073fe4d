import QtQuick
import Telvora

// A carousel of the person page: the title and its subtitle on one line,
// then a 286 px band of credit cards (`cards`: roles imageUrl, title,
// roleText, extra, rating, tappable) with its arrows while the pointer is
// over it, or the empty strip with `emptyText`. Forwards taps on tappable
// cards by row.
Column {
    id: section
    property string title
    property string subtitle
    property string emptyText
    property var cards
    signal cardTapped(int index)

    readonly property bool _empty: !cards || cards.count === 0
    readonly property alias band: band

    Item {
        width: section.width
        height: Math.max(titleText.implicitHeight, subtitleText.implicitHeight)
        AppText {
            id: titleText
            objectName: "creditsTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: section.title
            font.pixelSize: 26
            font.weight: Font.Black
        }
        AppText {
            id: subtitleText
            objectName: "creditsSubtitle"
            anchors.verticalCenter: parent.verticalCenter
            x: titleText.width + 12
            width: Math.max(0, parent.width - x)
            text: section.subtitle
            color: AppTheme.textSecondary
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
    Item { width: 1; height: 16 }

    HorizontalCardRow {
        id: band
        objectName: "creditsBand"
        visible: !section._empty
        width: section.width
        height: visible ? 286 : 0
        model: section.cards
        boundsBehavior: Flickable.DragAndOvershootBounds
        arrowFillOpacity: 0.62
        arrowBordered: true
        arrowInset: 8
        overdraw: 0
        delegate: CreditCard {
            required property int index
            required imageUrl
            required title
            required roleText
            required extra
            required rating
            required tappable

            objectName: "creditCard"
            height: ListView.view ? ListView.view.height : 0
            onTapped: section.cardTapped(index)
        }
    }

    Rectangle {
        objectName: "creditsEmptyStrip"
        visible: section._empty
        width: section.width
        height: visible ? emptyRow.implicitHeight + 44 : 0
        radius: 18
        color: Qt.alpha(AppTheme.panel, 0.68)
        border.width: 1
        border.color: AppTheme.hairline

        Row {
            id: emptyRow
            x: 22
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 44
            spacing: 12
            AppIcon {
                id: infoIcon
                anchors.verticalCenter: parent.verticalCenter
                name: "info_outline"
                size: 22
                color: AppTheme.accent
            }
            AppText {
                objectName: "creditsEmptyText"
                anchors.verticalCenter: parent.verticalCenter
                width: emptyRow.width - infoIcon.width - emptyRow.spacing
                text: section.emptyText
                color: AppTheme.textSecondary
                wrapMode: Text.Wrap
            }
        }
    }
}
