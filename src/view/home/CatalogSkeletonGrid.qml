import QtQuick
import Telvora

// What the grid shows while a first page loads: three rows' worth of card
// placeholders for the width, laid out like the grid's tiles. One paced
// shimmer drives them all while they are seen.
Item {
    id: skeleton
    objectName: "catalogSkeleton"

    readonly property real availableWidth: Math.max(0, width - HomeLayout.gridPaddingLeft - HomeLayout.gridPaddingRight)
    readonly property int cardCount: HomeLayout.skeletonCardCount(availableWidth)
    readonly property int columns: HomeLayout.gridColumns(availableWidth)
    readonly property real tileWidth: HomeLayout.tileWidth(availableWidth)
    readonly property real tileHeight: HomeLayout.tileHeight(availableWidth)
    readonly property int rows: Math.ceil(cardCount / columns)

    implicitHeight: HomeLayout.gridPaddingTop + rows * tileHeight + Math.max(0, rows - 1) * HomeLayout.tileSpacing
                    + HomeLayout.gridPaddingBottom

    // 0 -> 1 -> 0, 1100 ms each way, ease-in-out.
    readonly property real phase: {
        const t = (time.elapsed % 2200) / 1100;
        const x = t <= 1 ? t : 2 - t;
        return x < 0.5 ? 4 * x * x * x : 1 - Math.pow(-2 * x + 2, 3) / 2;
    }

    PacedTimeline {
        id: time
        running: skeleton.visible
    }

    Grid {
        x: HomeLayout.gridPaddingLeft
        y: HomeLayout.gridPaddingTop
        columns: skeleton.columns
        spacing: HomeLayout.tileSpacing

        Repeater {
            model: skeleton.cardCount
            delegate: CatalogSkeletonCard {
                objectName: "skeletonCard"
                width: skeleton.tileWidth
                height: skeleton.tileHeight
                phase: skeleton.phase
            }
        }
    }
}
