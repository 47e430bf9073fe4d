import QtQuick
import Telvora

// A custom title bar's drag-to-move area: dragging it moves the window.
// Place it behind the bar's controls (declare it first) so that presses on
// buttons stay with the buttons.
Item {
    id: area

    DragHandler {
        target: null
        onActiveChanged: if (active) WindowService.startSystemMove()
    }
}
