import QtQuick
import QtQuick.Layouts
import Telvora

// The playlist import panel the home lays over itself, in its manual mode
// (the user's re-import) or its recovery mode (an interrupted first import
// that resumes by itself). The home behind it is drawn blurred under a dark
// scrim; in the middle a card holds the header, the link field and its
// buttons (manual look), the error, the job's status card with the
// preparation line, and the onboarding look's button.
// ImportRecoveryOverlayController decides everything; this draws it and
// forwards the keys and buttons. It takes the keyboard focus when shown.
FocusScope {
    id: overlay
    required property int mode // ImportRecoveryOverlayController.Mode
    required property var session // AuthSessionModel
    property var initialJob       // ImportJobModel, or undefined
    // What lies under the panel, drawn blurred: items beside it in its
    // parent, bottom first.
    property list<Item> backdropItems
    // While what lies under animates on its own (a loading shimmer), the
    // blur holds its last picture and is drawn again once that ends: a blur
    // source drawn again costs a frame of its own, and under the scrim the
    // shimmer does not show.
    property bool backdropStill: false
    signal closeRequested()
    signal finished(var job)
    signal jobUpdated(var job)

    readonly property alias controller: controller

    focus: true

    WindowFrameWait {
        id: frames
        window: overlay.Window.window
    }

    ImportRecoveryOverlayController {
        id: controller
        objectName: "importOverlayController"
        mode: overlay.mode
        session: overlay.session
        initialJob: overlay.initialJob
        frameWait: frames
        onCloseRequested: overlay.closeRequested()
        onFinished: (job) => overlay.finished(job)
        onJobUpdated: (job) => overlay.jobUpdated(job)
    }

    Component.onCompleted: {
        controller.start();
        overlay.forceActiveFocus();
    }
    // Escape works at once, also for a panel built before its window.
    readonly property var _window: Window.window
    on_WindowChanged: {
        if (_window)
            overlay.forceActiveFocus();
    }
    Component.onDestruction: controller.dispose()

    Keys.onEscapePressed: (event) => {
        controller.escapePressed();
        event.accepted = true;
    }

    // The home, blurred.
    Item {
        objectName: "importOverlayBackdrop"
        anchors.fill: parent
        clip: true

        Rectangle {
            anchors.fill: parent
            color: AppTheme.pageBackground
        }
        Repeater {
            model: overlay.backdropItems
            delegate: BackdropBlur {
                required property Item modelData
                readonly property bool _fills: modelData.x <= 0 && modelData.y <= 0
                                               && modelData.width >= overlay.width && modelData.height >= overlay.height
                x: modelData.x
                y: modelData.y
                width: modelData.width
                height: modelData.height
                visible: modelData.visible
                sourceItem: visible ? modelData : null
                hideSource: visible
                sigma: 14
                paced: overlay.backdropStill
                // A part smaller than the window blends into what lies
                // around it.
                margin: _fills ? 0 : 42
            }
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.alpha(AppTheme.black, 0.38)
        }
    }

    // Nothing under the panel takes a click, a wheel turn or the hover.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onPressed: overlay.forceActiveFocus()
        onWheel: (wheel) => wheel.accepted = true
    }

    AppShadow {
        x: card.x
        y: card.y
        width: card.width
        height: card.height
        radius: card.radius
        blur: 48
        offsetY: 18
        color: AppTheme.shadeLight
    }

    Rectangle {
        id: card
        objectName: "importOverlayCard"
        anchors.centerIn: parent
        width: Math.min(760, overlay.width - 2 * AppTheme.pageMargin)
        height: Math.min(column.implicitHeight + 2 * _padding, overlay.height - 2 * AppTheme.pageMargin)
        radius: 22
        color: Qt.alpha(AppTheme.panel, 0.94)
        border.width: 1
        border.color: AppTheme.hairline

        readonly property real _padding: 28

        Flickable {
            id: scroller
            anchors.fill: parent
            anchors.margins: card._padding
            contentHeight: column.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column
                width: scroller.width
                spacing: 20

                // The header.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 18

                    ImportOverlayBadge {
                        objectName: "importOverlayBadge"
                        Layout.alignment: Qt.AlignTop
                        kind: controller.badge
                        iconName: controller.badgeIcon
                        ringValue: controller.ringValue
                        seconds: controller.badgeSeconds
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 6
                        AppText {
                            objectName: "importOverlayTitle"
                            Layout.fillWidth: true
                            text: controller.headerTitle
                            font.pixelSize: 26
                            font.weight: Font.Black
                            wrapMode: Text.Wrap
                        }
                        AppText {
                            objectName: "importOverlaySubtitle"
                            Layout.fillWidth: true
                            text: controller.headerSubtitle
                            color: AppTheme.textSecondary
                            lineHeight: 1.3
                            wrapMode: Text.Wrap
                        }
                    }
                }

                // Manual look: the link and its two buttons.
                ColumnLayout {
                    objectName: "importOverlayManual"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    visible: !controller.onboardingLook
                    spacing: 14

                    ImportLinkField {
                        id: linkField
                        objectName: "importLinkField"
                        Layout.fillWidth: true
                        label: "Link da lista M3U"
                        placeholderText: "http://servidor/get.php?username=..."
                        enabled: controller.linkFieldEnabled
                        text: controller.linkText
                        onTextChanged: {
                            if (text !== controller.linkText)
                                controller.linkText = text;
                        }
                    }
                    Row {
                        id: manualButtons
                        Layout.fillWidth: true
                        spacing: 12
                        readonly property real _buttonWidth: (width - spacing) / 2

                        AppOutlinedButton {
                            objectName: "importBackButton"
                            width: manualButtons._buttonWidth
                            height: 44
                            text: "Voltar ao catalogo"
                            onClicked: controller.backToCatalog()
                        }
                        AppButton {
                            objectName: "importReimportButton"
                            width: manualButtons._buttonWidth
                            height: 44
                            text: "Reimportar lista"
                            enabled: controller.reimportEnabled
                            busy: controller.running
                            busySize: 18
                            onClicked: controller.reimport()
                        }
                    }
                    AppText {
                        objectName: "importBlockedText"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: controller.blockedReimportText
                        color: AppTheme.textSecondary
                        wrapMode: Text.Wrap
                    }
                }

                AppText {
                    objectName: "importOverlayError"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: controller.errorText
                    color: AppTheme.accent
                    wrapMode: Text.Wrap
                }

                // The shown job.
                ImportStatusCard {
                    objectName: "importStatusCard"
                    Layout.fillWidth: true
                    visible: controller.hasShownJob
                    tone: controller.statusTone
                    iconName: controller.statusIcon
                    title: controller.statusTitle
                    rows: controller.statusRows
                }
                ImportPreparationLine {
                    objectName: "importPreparationLine"
                    Layout.fillWidth: true
                    visible: controller.preparationVisible
                    text: controller.preparationText
                    progress: controller.preparationProgress
                }
                AppButton {
                    objectName: "importManualResumeButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    visible: controller.manualResumeVisible
                    text: "Retomar importacao"
                    enabled: controller.manualResumeEnabled
                    onClicked: controller.resumeManualImport()
                }

                // Onboarding look: its one button.
                AppButton {
                    objectName: "importOnboardingButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    visible: controller.onboardingLook
                    text: controller.onboardingButtonText
                    enabled: controller.onboardingButtonEnabled
                    onClicked: controller.pressOnboardingButton()
                }
            }
        }
    }
}
