import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvora

// The window's root: the theme every screen inherits, the program's one
// navigator, whose first route is the update gate with the session gate as
// its child, and the edges that resize the frameless window.
Page {
    id: root
    objectName: "appRoot"

    font.family: AppTheme.fontFamily
    Material.theme: Material.Dark
    Material.accent: AppTheme.accent
    Material.primary: AppTheme.accent
    Material.background: AppTheme.pageBackground
    Material.foreground: AppTheme.textPrimary

    background: Rectangle {
        color: AppTheme.pageBackground
    }

    Navigator {
        id: navigator
        objectName: "appNavigator"
    }

    NavigatorHost {
        objectName: "appNavigatorHost"
        anchors.fill: parent
        navigator: navigator
        focus: true
    }

    Component {
        id: firstRoute
        VersionUpdateGate {
            objectName: "versionUpdateGate"

            SessionGateView {
                objectName: "sessionGateView"
                anchors.fill: parent
            }
        }
    }

    Component.onCompleted: navigator.push(firstRoute)

    // The window has no system frame, so its edges and corners resize it.
    component ResizeEdge: MouseArea {
        required property int edges
        enabled: WindowService.resizable && !WindowService.maximized && !WindowService.fullScreen
        acceptedButtons: Qt.LeftButton
        onPressed: WindowService.startSystemResize(edges)
    }

    readonly property int resizeMargin: 6

    ResizeEdge {
        edges: Qt.LeftEdge
        cursorShape: Qt.SizeHorCursor
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: root.resizeMargin
    }
    ResizeEdge {
        edges: Qt.RightEdge
        cursorShape: Qt.SizeHorCursor
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: root.resizeMargin
    }
    ResizeEdge {
        edges: Qt.TopEdge
        cursorShape: Qt.SizeVerCursor
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: root.resizeMargin
    }
    ResizeEdge {
        edges: Qt.BottomEdge
        cursorShape: Qt.SizeVerCursor
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: root.resizeMargin
    }
    ResizeEdge {
        edges: Qt.LeftEdge | Qt.TopEdge
        cursorShape: Qt.SizeFDiagCursor
        anchors { left: parent.left; top: parent.top }
        width: root.resizeMargin * 2
        height: root.resizeMargin * 2
    }
    ResizeEdge {
        edges: Qt.RightEdge | Qt.TopEdge
        cursorShape: Qt.SizeBDiagCursor
        anchors { right: parent.right; top: parent.top }
        width: root.resizeMargin * 2
        height: root.resizeMargin * 2
    }
    ResizeEdge {
        edges: Qt.LeftEdge | Qt.BottomEdge
        cursorShape: Qt.SizeBDiagCursor
        anchors { left: parent.left; bottom: parent.bottom }
        width: root.resizeMargin * 2
        height: root.resizeMargin * 2
    }
    ResizeEdge {
        edges: Qt.RightEdge | Qt.BottomEdge
        cursorShape: Qt.SizeFDiagCursor
        anchors { right: parent.right; bottom: parent.bottom }
        width: root.resizeMargin * 2
        height: root.resizeMargin * 2
    }
}
