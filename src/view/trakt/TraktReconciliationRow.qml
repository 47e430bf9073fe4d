import QtQuick
import QtQuick.Layouts
import Telvora

// One local watched item Trakt lacks: the local title, the Trakt candidate
// and, 170 px wide, how reliable the match is with "Enviar" (reliable
// matches only) and "Ignorar"; a thin line below. A row that has left the
// page (sent or ignored) keeps its place faded, with nothing to press.
Item {
    id: item
    objectName: row.settled ? "traktSettledRow" : "traktReconciliationRow"
    required property var row // the controller's row map
    required property TraktReviewController controller

    opacity: row.settled ? 0.4 : 1

    implicitHeight: columns.implicitHeight + 32

    RowLayout {
        id: columns
        x: 0
        y: 16
        width: item.width
        spacing: 20

        TraktReconciliationSide {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            label: "Telvora"
            title: item.row.localTitle
            details: item.row.localDetails
        }
        TraktReconciliationSide {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            label: "Candidato Trakt"
            title: item.row.candidateTitle
            details: item.row.candidateDetails
        }
        ColumnLayout {
            Layout.preferredWidth: 170
            Layout.maximumWidth: 170
            Layout.alignment: Qt.AlignTop
            spacing: 8

            TraktConfidenceBadge {
                reliable: item.row.reliable
            }
            AppButton {
                objectName: "traktSendRowButton"
                Layout.fillWidth: true
                text: "Enviar"
                busy: item.row.busy
                busySize: 18
                // Pressed while a page loads, the send waits for it.
                enabled: item.row.acceptsSend
                onClicked: item.controller.sendReconciliationItem(item.row.id)
            }
            AppOutlinedButton {
                objectName: "traktIgnoreRowButton"
                Layout.fillWidth: true
                text: "Ignorar"
                enabled: item.row.acceptsIgnore
                onClicked: item.controller.ignoreReconciliationItem(item.row.id)
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppTheme.frost
    }
}
