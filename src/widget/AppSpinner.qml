import QtQuick
import Telvora

// An indeterminate circular progress spinner: an arc that grows and shrinks
// while it turns. `size` is its box, `strokeWidth` the arc's thickness. It
// runs only while it can be seen, and is redrawn at a paced 30 steps a
// second rather than on every frame the display could draw; `stepInterval`
// sets a slower pace where each step redraws a whole costly window.
Item {
    id: spinner
    property real size: 28
    property real strokeWidth: 2
    property color color: AppTheme.primary
    property bool running: visible && opacity > 0
    property alias stepInterval: time.interval

    implicitWidth: size
    implicitHeight: size

    PacedTimeline {
        id: time
        running: spinner.running
        onElapsedChanged: canvas.requestPaint()
    }

    function _inOutCubic(x) {
        return x < 0.5 ? 4 * x * x * x : 1 - Math.pow(-2 * x + 2, 3) / 2;
    }

    Canvas {
        id: canvas
        anchors.fill: parent
        antialiasing: true
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const r = (Math.min(width, height) - spinner.strokeWidth) / 2;
            if (r <= 0)
                return;
            // One 1334 ms cycle: the head runs ahead (the arc grows to three
            // quarters), then the tail catches up; the whole arc turns once
            // every 1568 ms.
            const t = time.elapsed;
            const inCycle = t % 1334;
            const half = inCycle < 667;
            const x = (half ? inCycle : inCycle - 667) / 667;
            const sweep = half ? 0.05 + 0.70 * spinner._inOutCubic(x) : 0.75 - 0.70 * spinner._inOutCubic(x);
            const start = half ? 0.2 * x : 0.2 + 0.8 * x;
            const turn = (t % 1568) / 1568;
            ctx.lineWidth = spinner.strokeWidth;
            ctx.strokeStyle = spinner.color;
            ctx.lineCap = "square";
            const a0 = (start + turn) * 2 * Math.PI - Math.PI / 2;
            ctx.beginPath();
            ctx.arc(width / 2, height / 2, r, a0, a0 + Math.max(0.01, sweep) * 2 * Math.PI, false);
            ctx.stroke();
        }
    }

    onColorChanged: canvas.requestPaint()
}
