import QtQuick
import Telvora

// A placeholder card of a row still without cards: a rounded block filling
// the row's height.
Rectangle {
    objectName: "skeletonCard"
    radius: 16
    color: Qt.alpha(AppTheme.tile, 0.72)
}
