import QtQuick
import QtQuick.Layouts
import Telvora

// One side of a review row: its label, the title (at most two lines) and
// the details (at most three).
ColumnLayout {
    id: side
    property string label
    property string title
    property string details

    spacing: 4

    AppText {
        Layout.fillWidth: true
        text: side.label
        font.pixelSize: 12
        font.weight: Font.Bold
        color: AppTheme.textSecondary
        elide: Text.ElideRight
    }
    AppText {
        objectName: "traktSideTitle"
        Layout.fillWidth: true
        text: side.title
        font.weight: Font.Black
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    AppText {
        objectName: "traktSideDetails"
        Layout.fillWidth: true
        text: side.details
        font.pixelSize: 12
        color: AppTheme.textSecondary
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }
}
