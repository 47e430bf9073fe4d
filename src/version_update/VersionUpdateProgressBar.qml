import QtQuick
import Telvora

// The download's bar: the fraction when the total is known, else the
// running indeterminate bar.
Item {
    id: bar
    property bool known: false
    property real value: 0

    implicitHeight: 4

    Rectangle {
        anchors.fill: parent
        visible: bar.known
        color: Qt.alpha(AppTheme.primary, 0.24)
        Rectangle {
            objectName: "versionUpdateProgressFill"
            width: parent.width * Math.max(0, Math.min(1, bar.value))
            height: parent.height
            color: AppTheme.primary
        }
    }
    AppLinearProgress {
        objectName: "versionUpdateProgressRunning"
        anchors.fill: parent
        visible: !bar.known
    }
}
