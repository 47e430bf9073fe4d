import QtQuick
import Telvora

// An indeterminate circular progress spinner: an arc that grows and shrinks
// while it turns. `size` is its box, `strokeWidth` the arc's thickness. It
// runs only while it can be seen. The turn is drawn into the arc rather than
// rotating the item, so every frame it costs comes from one animation clock
// (a render-thread animator would draw as fast as the display lets it).
Item {
    id: spinner
    property real size: 28
    property real strokeWidth: 2
    property color color: AppTheme.primary
    property bool running: visible && opacity > 0

    implicitWidth: size
    implicitHeight: size

    // Fraction of the circle the arc covers, animated by the phase below.
    property real _sweep: 0.05
    property real _start: 0
    // The whole arc's turn, as a fraction of the circle.
    property real _turn: 0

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
            ctx.lineWidth = spinner.strokeWidth;
            ctx.strokeStyle = spinner.color;
            ctx.lineCap = "square";
            const a0 = (spinner._start + spinner._turn) * 2 * Math.PI - Math.PI / 2;
            ctx.beginPath();
            ctx.arc(width / 2, height / 2, r, a0, a0 + Math.max(0.01, spinner._sweep) * 2 * Math.PI, false);
            ctx.stroke();
        }
    }

    on_SweepChanged: canvas.requestPaint()
    on_StartChanged: canvas.requestPaint()
    on_TurnChanged: canvas.requestPaint()
    onColorChanged: canvas.requestPaint()

    // One cycle: the head runs ahead (the arc grows to three quarters), then
    // the tail catches up, while the whole arc keeps turning.
    SequentialAnimation {
        running: spinner.running
        loops: Animation.Infinite
        ParallelAnimation {
            NumberAnimation { target: spinner; property: "_sweep"; from: 0.05; to: 0.75; duration: 667; easing.type: Easing.InOutCubic }
            NumberAnimation { target: spinner; property: "_start"; from: 0; to: 0.2; duration: 667 }
        }
        ParallelAnimation {
            NumberAnimation { target: spinner; property: "_sweep"; from: 0.75; to: 0.05; duration: 667; easing.type: Easing.InOutCubic }
            NumberAnimation { target: spinner; property: "_start"; from: 0.2; to: 1.0; duration: 667 }
        }
    }
    NumberAnimation on _turn {
        running: spinner.running
        from: 0
        to: 1
        duration: 1568
        loops: Animation.Infinite
    }
}
