import QtQuick
import Telvora

// Holds one home and, 8 s after it appears, the optional update's panel
// over it, unless the update was put off in this run ("Depois"). The session
// gate builds one around each home it opens (keyed by the home's account and
// profile), so each such home has its own 8 s. While `held` (the home shows
// its import overlay) the panel waits and comes once the hold ends.
Item {
    id: host
    objectName: "versionUpdateOptionalNoticeHost"

    default property alias content: holder.data
    readonly property alias controller: notice
    property bool held: false

    property Item _panel: null

    VersionUpdateNoticeHostController {
        id: notice
        objectName: "versionUpdateNoticeHostController"
        held: host.held
        onVisibleChanged: host._apply()
    }

    Component.onCompleted: notice.start()

    function _apply() {
        if (notice.visible && !host._panel) {
            host._panel = panelComponent.createObject(host, { manifest: notice.manifest, critical: false });
        } else if (!notice.visible && host._panel) {
            host._panel.visible = false;
            host._panel.destroy();
            host._panel = null;
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Component {
        id: panelComponent
        VersionUpdatePanel {
            anchors.fill: parent
            hasLater: true
            backdropSource: holder
            onLater: notice.dismiss()
        }
    }
}
