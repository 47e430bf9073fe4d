import QtQuick
import QtQuick.Layouts
import Telvora

// The review's page: its heading with the range and the page arrows, the
// page's rows, and "Enviar confiaveis desta pagina". Nothing goes to Trakt
// unless a row or the page is confirmed here.
Rectangle {
    id: grid
    objectName: "traktReviewGrid"
    required property TraktReviewController controller

    readonly property real _padding: 18

    implicitHeight: column.implicitHeight + 2 * _padding
    radius: 16
    color: AppTheme.frostFaint
    border.width: 1
    border.color: AppTheme.frost

    ColumnLayout {
        id: column
        x: grid._padding
        y: grid._padding
        width: grid.width - 2 * grid._padding
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                AppText {
                    Layout.fillWidth: true
                    text: "Revisar envio ao Trakt"
                    font.pixelSize: 18
                    font.weight: Font.Black
                    elide: Text.ElideRight
                }
                AppText {
                    Layout.fillWidth: true
                    text: "Nada sera enviado sem sua confirmacao linha a linha ou por pagina visivel."
                    color: AppTheme.textSecondary
                    wrapMode: Text.Wrap
                }
            }
            AppText {
                objectName: "traktRangeText"
                text: grid.controller.rangeText
                color: AppTheme.textSecondary
            }
            SettingsCircleIconButton {
                objectName: "traktPreviousPageButton"
                iconName: "chevron_left"
                label: "Pagina anterior"
                enabled: grid.controller.canGoBack
                onClicked: grid.controller.previousPage()
            }
            SettingsCircleIconButton {
                objectName: "traktNextPageButton"
                iconName: "chevron_right"
                label: "Proxima pagina"
                enabled: grid.controller.canGoForward
                onClicked: grid.controller.nextPage()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.preferredHeight: 1
            color: AppTheme.frostMedium
        }
        // A plain column: the rows are made anew with every page, which a
        // layout holding them directly does not survive. A row keeps its
        // delegate across reloads, so a press on it is not lost.
        Column {
            Layout.fillWidth: true

            HoverHandler {
                id: rowsHover
                // The rows that left the page hold their places only while
                // the pointer may be on its way to the next one.
                onHoveredChanged: if (!hovered) grid.controller.releaseSettledRows()
            }
            Repeater {
                model: grid.controller.rowModel
                delegate: TraktReconciliationRow {
                    width: parent ? parent.width : 0
                    controller: grid.controller
                }
            }
        }
        SettingsOutlinedActionButton {
            objectName: "traktSendPageButton"
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 16
            text: "Enviar confiaveis desta pagina"
            iconName: "upload"
            busy: grid.controller.sendingPage
            busySize: 18
            enabled: grid.controller.canSendPage
            onClicked: grid.controller.sendReconciliationPage()
        }
    }
}
