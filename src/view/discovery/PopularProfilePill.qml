import QtQuick
import Telvora

// The signed-in profile at the right of the popular screen's title bar: its
// avatar in a 25 px circle (the account icon without one or when it does not
// load) and its label in heavy weight.
Item {
    id: pill
    property string label
    property var profile // ProfileModel, its avatar address already absolute; or undefined

    implicitWidth: row.implicitWidth + 10
    implicitHeight: 40

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        TopProfileAvatar {
            objectName: "popularProfileAvatar"
            anchors.verticalCenter: parent.verticalCenter
            profile: pill.profile !== undefined ? pill.profile : null
        }
        AppText {
            objectName: "popularProfileLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.label
            font.weight: Font.Bold
        }
    }
}
