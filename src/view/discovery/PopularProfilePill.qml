import QtQuick
import Telvora

// The signed-in profile at the right of the popular screen's title bar: its
// avatar in a 25 px circle (the account icon without one or when it does not
// load) and its label in heavy weight.
Item {
    id: pill
    property string label
    property var profile // ProfileModel, its avatar address already absolute; or undefined
    // The label's own width, the width it is given (it elides beyond), and
    // what the pill takes besides it.
    readonly property real labelImplicitWidth: labelText.implicitWidth
    property real labelWidth: labelText.implicitWidth
    readonly property real fixedWidth: avatar.width + row.spacing + 10

    implicitWidth: row.implicitWidth + 10
    implicitHeight: 40

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        TopProfileAvatar {
            id: avatar
            objectName: "popularProfileAvatar"
            anchors.verticalCenter: parent.verticalCenter
            profile: pill.profile !== undefined ? pill.profile : null
        }
        AppText {
            id: labelText
            objectName: "popularProfileLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: pill.labelWidth
            visible: width > 0
            text: pill.label
            font.weight: Font.Bold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
