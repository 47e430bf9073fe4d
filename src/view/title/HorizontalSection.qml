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

    readonly property int count: list.count
    readonly property alias list: list
    readonly property bool hovered: rowHover.hovered
    readonly property bool _onlyEmptyText: count === 0 && emptyText.length > 0
    readonly property bool _hasArrows: count > 3

    implicitHeight: _onlyEmptyText ? emptyLabel.implicitHeight : content.implicitHeight

    // Animates the row to `offset` px from its start, kept within what the
    // row can scroll, over `durationMs` with an ease-out curve; replaces a
    // scroll still running. Nothing before the row has been laid out.
    function scrollTo(offset, durationMs) {
        if (list.width <= 0)
            return;
        scroller.stop();
        list.cancelFlick();
        const extent = Math.max(0, list.contentWidth - list.width);
        const target = list.originX + Math.max(0, Math.min(extent, offset));
        if (durationMs <= 0) {
            list.contentX = target;
            return;
        }
        scroller.from = list.contentX;
        scroller.to = target;
        scroller.duration = durationMs;
        scroller.start();
    }
    function _scrollByViewport(direction) {
        scrollTo(list.contentX - list.originX + direction * list.width, 260);
    }

    NumberAnimation {
        id: scroller
        target: list
        property: "contentX"
        easing.type: Easing.OutCubic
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
            font.pixelSize: 24
            font.weight: Font.Black
            elide: Text.ElideRight
        }
        Item {
            width: 1
            height: 16
        }
        Item {
            id: row
            objectName: "sectionRow"
            width: parent.width
            height: 260

            HoverHandler {
                id: rowHover
            }

            // Cuts the cards off at the row's sides only: the chosen card's
            // glow may reach above and below the row.
            Item {
                anchors.fill: parent
                anchors.topMargin: -16
                anchors.bottomMargin: -16
                clip: true

                ListView {
                    id: list
                    objectName: "sectionList"
                    y: 16
                    width: parent.width
                    height: row.height
                    orientation: ListView.Horizontal
                    spacing: 18
                    boundsBehavior: Flickable.StopAtBounds
                    model: section.model
                    delegate: section.delegate
                    onMovementStarted: scroller.stop()
                }
            }

            SectionArrow {
                objectName: "sectionArrowLeft"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                direction: -1
                shown: section._hasArrows && section.hovered
                onPressed: section._scrollByViewport(-1)
            }
            SectionArrow {
                objectName: "sectionArrowRight"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                direction: 1
                shown: section._hasArrows && section.hovered
                onPressed: section._scrollByViewport(1)
            }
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
