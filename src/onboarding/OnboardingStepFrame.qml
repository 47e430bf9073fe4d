import QtQuick
import QtQuick.Layouts
import Telvora

// The frame every onboarding step is drawn in: a 54 px tile with the step's
// icon, its title and subtitle beside it, and the step's content 24 px below.
ColumnLayout {
    id: frame
    property string iconName
    property string title
    property string subtitle
    default property alias content: body.data

    spacing: 24

    RowLayout {
        Layout.fillWidth: true
        spacing: 18

        Rectangle {
            Layout.preferredWidth: 54
            Layout.preferredHeight: 54
            Layout.alignment: Qt.AlignTop
            radius: 16
            color: Qt.alpha(AppTheme.accent, 0.16)

            AppIcon {
                anchors.centerIn: parent
                name: frame.iconName
                size: 30
                color: AppTheme.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            AppText {
                objectName: "onboardingStepTitle"
                Layout.fillWidth: true
                text: frame.title
                font.pixelSize: 30
                font.weight: Font.Black
                wrapMode: Text.Wrap
            }
            AppText {
                objectName: "onboardingStepSubtitle"
                Layout.fillWidth: true
                text: frame.subtitle
                color: AppTheme.textSecondary
                wrapMode: Text.Wrap
            }
        }
    }
    ColumnLayout {
        id: body
        Layout.fillWidth: true
        spacing: 14
    }
}
