import QtQuick
import QtQuick.Window
import Telvora

// The loaded title page: the backdrop under a veil and a gradient, the
// scrolling typed panel, and the way back fixed at the top left.
FocusScope {
    id: content
    required property CatalogDetailScreenController controller
    property var session
    signal back()
    signal home()

    // A scroll of the series rows waits for the frame that lays them out.
    property real _pendingSeasonOffset: -1
    property real _pendingEpisodeOffset: -1
    property int _pendingDuration: 0
    property bool _scrollPending: false

    Connections {
        target: content.controller
        function onRowsScrollRequested(seasonOffset, episodeOffset, durationMs) {
            if (seasonOffset >= 0)
                content._pendingSeasonOffset = seasonOffset;
            if (episodeOffset >= 0)
                content._pendingEpisodeOffset = episodeOffset;
            content._pendingDuration = durationMs;
            content._scrollPending = true;
        }
    }
    WindowFrameWait {
        window: content.Window.window
        reportsFrames: content._scrollPending
        onFrameSwapped: {
            content._scrollPending = false;
            panel.scrollRows(content._pendingSeasonOffset, content._pendingEpisodeOffset, content._pendingDuration);
            content._pendingSeasonOffset = -1;
            content._pendingEpisodeOffset = -1;
        }
    }

    // Without a picture (a channel without backdrop) the page keeps its plain
    // background rather than a placeholder the size of the window.
    Loader {
        anchors.fill: parent
        active: content.controller.backdropUrl.length > 0
        sourceComponent: CachedPosterImage {
            objectName: "detailBackdrop"
            url: content.controller.backdropUrl
            cacheBucket: "backdrops"
            placeholderIcon: "movie_filter"
        }
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.alpha(AppTheme.pageBackground, 0.54)
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.alpha(AppTheme.pageBackground, 0xBB / 255) }
            GradientStop { position: 0.5; color: Qt.alpha(AppTheme.pageBackground, 0xAA / 255) }
            GradientStop { position: 1; color: Qt.alpha(AppTheme.pageBackground, 0xFA / 255) }
        }
    }

    // The scrolled content is drawn only below the band of the way back, so
    // nothing that scrolls up passes under its buttons; the scroll area
    // itself still fills the page, so the page at rest looks the same.
    // A wheel over the band scrolls the page all the same.
    WheelRelay { flickable: scroller }
    Item {
        anchors.fill: parent
        anchors.topMargin: AppTheme.floatingButtonsClearance
        clip: true

        Flickable {
            id: scroller
            objectName: "detailScroller"
            y: -AppTheme.floatingButtonsClearance
            width: parent.width
            height: content.height
            contentWidth: width
            // Always a little scrollable, also when everything fits.
            contentHeight: Math.max(height + 1, panel.implicitHeight + 24 + 30)
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick

            TypedDetailPanel {
                id: panel
                x: 32
                y: 24
                width: scroller.width - 64
                controller: content.controller
                windowHeight: content.height
            }
        }
    }

    DetailNavigationButtons {
        x: 32
        y: 24
        onBack: content.back()
        onHome: content.home()
    }
}
