import QtQuick
import Telvora

// The 64 px badge at the head of the import panel. The manual look has a
// static playlist icon on an accent tile; the onboarding look a progress
// ring (the preparation, a finished job, the countdown with its seconds)
// or, when none of those applies, an endless turning ring.
Item {
    id: badge
    required property int kind // ImportOverlayRules.Badge
    required property string iconName
    required property real ringValue
    required property string seconds

    readonly property bool _manual: kind === ImportOverlayRules.Manual
    readonly property bool _spinning: kind === ImportOverlayRules.SpinningRing
    readonly property real _stroke: 5

    implicitWidth: 64
    implicitHeight: 64

    Rectangle {
        objectName: "manualBadge"
        anchors.fill: parent
        visible: badge._manual
        radius: 18
        color: Qt.alpha(AppTheme.accent, 0.16)

        AppIcon {
            anchors.centerIn: parent
            name: badge._manual ? badge.iconName : ""
            size: 32
            color: AppTheme.accent
        }
    }

    Item {
        objectName: "ringBadge"
        anchors.fill: parent
        visible: !badge._manual

        // The track, and the ring's fill from the top, clockwise.
        Canvas {
            id: ring
            anchors.fill: parent
            antialiasing: true
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                const r = (Math.min(width, height) - badge._stroke) / 2;
                ctx.lineWidth = badge._stroke;
                ctx.strokeStyle = AppTheme.hairline;
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI, false);
                ctx.stroke();
                const value = badge._spinning ? 0 : Math.max(0, Math.min(1, badge.ringValue));
                if (value <= 0)
                    return;
                ctx.strokeStyle = AppTheme.statusSuccess;
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + value * 2 * Math.PI, false);
                ctx.stroke();
            }
        }
        AppSpinner {
            objectName: "badgeSpinner"
            anchors.fill: parent
            visible: badge._spinning
            size: 64
            strokeWidth: badge._stroke
            color: AppTheme.statusSuccess
        }
        AppIcon {
            objectName: "badgeIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: badge.seconds.length > 0 ? -5 : 0
            name: badge._manual ? "" : badge.iconName
            size: 24
            color: AppTheme.statusSuccess
        }
        AppText {
            objectName: "badgeSeconds"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            visible: badge.seconds.length > 0
            text: badge.seconds
            font.pixelSize: 11
            font.weight: Font.Black
        }
    }

    onRingValueChanged: ring.requestPaint()
    onKindChanged: ring.requestPaint()
}
