import QtQuick

// Holds the home and, later, the notice of an optional update over it. For
// now it shows its child as it is.
Item {
    id: host
    objectName: "versionUpdateOptionalNoticeHost"

    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }
}
