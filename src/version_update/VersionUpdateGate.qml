import QtQuick
import Telvora

// The root screen under the application object: runs the run's version
// check, shows the waiting card while it runs, and then either builds its
// child (the session gate) or, when an update is required, the blocking page
// with the update panel. The child is given as a component and built only
// once the program may go on, so it never exists while checking or when the
// update is required.
FocusScope {
    id: gate
    focus: true

    default property Component child
    readonly property alias controller: logic
    readonly property Item childItem: gate._child

    property Item _child: null
    property Item _panel: null

    VersionUpdateGateController {
        id: logic
        objectName: "versionUpdateGateController"
        onStatusChanged: gate._apply()
    }

    Component.onCompleted: logic.start()

    function _apply() {
        if (logic.status === VersionUpdateGateController.Ready && !gate._child && gate.child) {
            gate._child = gate.child.createObject(holder);
            if (gate._child)
                gate._child.focus = true;
        } else if (logic.status === VersionUpdateGateController.Critical && !gate._panel) {
            gate._panel = panelComponent.createObject(blocking, { manifest: logic.manifest, critical: true });
            if (gate._panel)
                gate._panel.focus = true;
        }
    }

    // The waiting card, then the blocking page under the panel.
    FocusScope {
        id: blocking
        objectName: "versionUpdateBlockingPage"
        anchors.fill: parent
        visible: logic.status !== VersionUpdateGateController.Ready
        focus: visible

        Rectangle {
            id: page
            anchors.fill: parent
            color: AppTheme.pageBackground

            VersionUpdateCheckingBackground {
                objectName: "versionUpdateCheckingCard"
                anchors.centerIn: parent
                width: Math.min(VersionUpdateMeasures.checkingCardWidth,
                                parent.width - 2 * VersionUpdateMeasures.cardMargin)
                title: logic.cardTitle
                message: logic.cardMessage
                busy: logic.cardBusy
            }
        }
    }

    FocusScope {
        id: holder
        objectName: "versionUpdateGateChild"
        anchors.fill: parent
        visible: logic.status === VersionUpdateGateController.Ready
        focus: visible
    }

    Component {
        id: panelComponent
        VersionUpdatePanel {
            anchors.fill: parent
            backdropSource: page
        }
    }
}
