import QtQuick
import Qt5Compat.GraphicalEffects
import Telvora

// The frosted card of the screens before the home: what lies behind it
// blurred (Gaussian, sigma 18), a translucent panel fill, a faint border and a
// soft shadow, clipped to its rounded corners; the children sit inside the
// padding. What it frosts is the DemoShell it is in (or `blurSource`).
// Its natural size is its first child's plus the padding.
Item {
    id: panel
    default property alias content: inner.data
    property real radius: 22
    property real padding: 0
    property real horizontalPadding: padding
    property real verticalPadding: padding
    property Item blurSource: null

    property Item _shell: null
    readonly property Item _source: blurSource ? blurSource : (_shell ? _shell.glassSource : null)
    readonly property Item _firstChild: inner.children.length > 0 ? inner.children[0] : null
    readonly property rect _rectInSource: {
        // Re-evaluated when the panel or the window moves or resizes.
        const deps = [panel.x, panel.y, panel.width, panel.height, panel.Window.width, panel.Window.height];
        if (!_source || !panel.parent)
            return Qt.rect(0, 0, 0, 0);
        const p = panel.mapToItem(_source, 0, 0);
        return Qt.rect(p.x, p.y, panel.width, panel.height);
    }

    implicitWidth: (_firstChild ? _firstChild.implicitWidth : 0) + 2 * horizontalPadding
    implicitHeight: (_firstChild ? _firstChild.implicitHeight : 0) + 2 * verticalPadding

    Component.onCompleted: {
        for (let up = panel.parent; up; up = up.parent) {
            if (up.glassSource !== undefined && up.glassSource !== null) {
                _shell = up;
                break;
            }
        }
    }

    AppShadow {
        anchors.fill: parent
        radius: panel.radius
        blur: 42
        offsetY: 20
        color: Qt.alpha(AppTheme.black, 0.34)
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: panel.radius
        visible: false
    }

    Item {
        id: frosted
        anchors.fill: parent
        layer.enabled: true
        layer.effect: OpacityMask { maskSource: mask }

        BackdropBlur {
            id: blur
            objectName: "glassBlur"
            anchors.fill: parent
            sourceItem: panel._source
            sourceRect: panel._rectInSource
            sigma: 18
            margin: 45
            visible: panel._source !== null
            paced: !panel.blurSource && panel._shell !== null && panel._shell.glassSourceChanging
        }
        // Under the panel's fill the blur shows at a fifth of its strength:
        // while the picture behind cross-fades, a fresh blur each time it
        // has come in by a third more (and the final one when the fade
        // ends) looks the same as one on every step, and each one costs a
        // frame of its own.
        property real _blurredAt: 0
        Connections {
            target: panel.blurSource ? null : panel._shell
            ignoreUnknownSignals: true
            function onGlassSourceStepping(amount) {
                if (amount < frosted._blurredAt)
                    frosted._blurredAt = 0; // a new cross-fade
                if (amount - frosted._blurredAt >= 1 / 3) {
                    frosted._blurredAt = amount;
                    blur.refresh();
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.alpha(AppTheme.panel, 0.78)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: panel.radius
        color: "transparent"
        border.width: 1
        border.color: AppTheme.frostStrong
    }

    Item {
        id: inner
        x: panel.horizontalPadding
        y: panel.verticalPadding
        width: Math.max(0, panel.width - 2 * panel.horizontalPadding)
        height: Math.max(0, panel.height - 2 * panel.verticalPadding)
    }
}
