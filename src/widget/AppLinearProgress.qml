import QtQuick
import Telvora

// An indeterminate linear progress bar: a segment of the accent that runs
// across a faint track. Runs only while it can be seen, at the paced steps
// of PacedTimeline.
Item {
    id: bar
    property color color: AppTheme.primary
    property color trackColor: Qt.alpha(AppTheme.primary, 0.24)
    property bool running: visible && opacity > 0

    implicitWidth: 340
    implicitHeight: 4
    clip: true

    PacedTimeline {
        id: time
        running: bar.running
    }

    Rectangle {
        anchors.fill: parent
        color: bar.trackColor
    }
    // One 1800 ms sweep: the segment enters from the left while it grows
    // to 40 % of the track and leaves on the right.
    Rectangle {
        readonly property real phase: (time.elapsed % 1800) / 1800
        readonly property real eased: phase < 0.5 ? 2 * phase * phase : 1 - Math.pow(-2 * phase + 2, 2) / 2
        width: bar.width * (0.12 + 0.28 * Math.sin(Math.PI * phase))
        height: parent.height
        x: -width + (bar.width + width) * eased
        color: bar.color
    }
}
