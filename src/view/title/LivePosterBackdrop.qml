import QtQuick
import Telvora

// The glow behind a channel's logo: a radial gradient a little up and left
// of the middle, from the accent through white to the panel colour.
Item {
    id: backdrop
    Canvas {
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const cx = width / 2 * (1 - 0.35);
            const cy = height / 2 * (1 - 0.48);
            const r = 1.18 * Math.min(width, height) / 2;
            const g = ctx.createRadialGradient(cx, cy, 0, cx, cy, r);
            g.addColorStop(0, Qt.alpha(AppTheme.accent, 0.22));
            g.addColorStop(0.5, AppTheme.frostMedium);
            g.addColorStop(1, Qt.alpha(AppTheme.panel, 0.34));
            ctx.fillStyle = g;
            ctx.fillRect(0, 0, width, height);
        }
    }
}
