import QtQuick
import Telvora

// The place of the trending banner at the top of the home's page. The banner
// takes the box the home gives it (`bannerHeight`). Until it is built the
// slot keeps only the strip under the title bar, so that the category
// header starts below the bar instead of under it.
Item {
    id: slot
    required property HomeScreenController screen
    property real bannerHeight: 0

    implicitHeight: HomeLayout.titleBarHeight
}
