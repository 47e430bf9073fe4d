import QtQuick

// Root gate in front of the session gate. For now it shows its child as it is.
Item {
    id: gate

    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }
}
