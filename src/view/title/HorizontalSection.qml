import QtQuick
import Telvora

// A titled row of cards on the title page: the heading, then a 260 px row
// that is dragged sideways (mouse, touch, trackpad) without a scroll bar and,
// with more than three cards, two arrows that scroll it by its visible width
// while the pointer is over it. With no cards and an `emptyText` it is only
// that text. `emptyNote` adds the text under the row (for rows that show
// placeholders while empty).
//
// The page moves the row through `scrollTo` and reads its geometry through
// `list`; offsets count from the row's start.
Item {
    id: section
    property string title
    property var model
    property Component delegate
    property string emptyText
    property bool emptyNote: false

    readonly property int count: band.count
    readonly property alias list: band.list
    readonly property bool hovered: band.hovered
    readonly property bool _onlyEmptyText: count === 0 && emptyText.length > 0
    readonly property bool _hasArrows: count > 3

    implicitHeight: _onlyEmptyText ? emptyLabel.implicitHeight : content.implicitHeight

    // Animates the row to `offset` px from its start, kept within what the
    // row can scroll, over `durationMs` with an ease-out curve; replaces a
    // scroll still running. Nothing before the row has been laid out.
    function scrollTo(offset, durationMs) {
        band.scrollTo(offset, durationMs);
    }

    AppText {
        id: emptyLabel
        objectName: "sectionEmptyText"
        width: parent.width
        visible: section._onlyEmptyText
        text: section.emptyText
        color: AppTheme.textSecondary
        wrapMode: Text.Wrap
    }

    Column {
        id: content
        width: parent.width
        visible: !section._onlyEmptyText

        AppText {
            objectName: "sectionTitle"
            width: parent.width
            text: section.title
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.headlineSmallSize
            font.weight: Font.Black
            elide: Text.ElideRight
        }
        Item {
            width: 1
            height: 16
        }
        HorizontalCardRow {
            id: band
            objectName: "sectionRow"
            width: parent.width
            height: 260
            model: section.model
            delegate: section.delegate
            arrowsAllowed: section._hasArrows
        }

        Item {
            width: 1
            height: 8
            visible: noteLabel.visible
        }
        AppText {
            id: noteLabel
            objectName: "sectionEmptyNote"
            width: parent.width
            visible: section.emptyNote && section.emptyText.length > 0
            text: section.emptyText
            color: AppTheme.textSecondary
            wrapMode: Text.Wrap
        }
    }
}
