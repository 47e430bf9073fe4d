import QtQuick
import Telvora

// The place of the trending banner at the top of the home's page, a box of
// the home's banner height (its first 70 px lie under the title bar).
Item {
    id: slot
    required property HomeScreenController screen
    property real bannerHeight: 0
    readonly property alias banner: banner

    implicitHeight: bannerHeight

    TrendingBanner {
        id: banner
        objectName: "trendingBanner"
        anchors.fill: parent
        screen: slot.screen
    }
}
