import QtQuick
import QtQuick.Layouts
import Telvora

// The first run of an account without a catalog: the profiles step, then
// the playlist step, on the pre-home backdrop in one frosted card. The
// session and the first step are read once, when the flow starts; the
// finished session leaves through `completed`. Nothing in the flow signs out.
FocusScope {
    id: view
    objectName: "onboardingFlowView"

    required property var session
    required property bool startAtList

    signal completed(var session)
    signal logout()

    property var _deleting: null

    readonly property bool _onList: flowController.step === OnboardingFlowController.List

    OnboardingFlowController {
        id: flowController
        onCompleted: (session) => view.completed(session)
        onStepChanged: {
            if (flowController.step === OnboardingFlowController.List)
                crossFade.restart();
        }
    }
    Component.onCompleted: flowController.start(view.session, view.startAtList)
    Component.onDestruction: flowController.dispose()

    // The step change: the old step fades out as the new one comes in.
    PacedTimeline {
        id: crossFade
        duration: 220
    }

    DemoShell {
        anchors.fill: parent

        DemoGlassPanel {
            id: panel
            objectName: "onboardingPanel"
            anchors.centerIn: parent
            width: Math.min(760, parent.width - 2 * AppTheme.pageMargin)
            height: Math.min(implicitHeight, parent.height - 2 * AppTheme.pageMargin)
            radius: 18
            padding: 32

            Item {
                width: parent.width
                implicitHeight: view._onList ? listLoader.implicitHeight : profilesLoader.implicitHeight

                Loader {
                    id: profilesLoader
                    objectName: "profilesStep"
                    width: parent.width
                    active: !view._onList || crossFade.running
                    opacity: view._onList ? 1 - crossFade.progress : 1
                    visible: opacity > 0
                    sourceComponent: OnboardingProfilesStep {
                        flow: flowController
                        tipsShown: !dialog.visible
                        onDeleteAsked: (profile) => view._deleting = profile
                    }
                }
                Loader {
                    id: listLoader
                    objectName: "listStep"
                    width: parent.width
                    active: view._onList
                    opacity: crossFade.running ? crossFade.progress : 1
                    focus: view._onList
                    sourceComponent: OnboardingListStep {
                        flow: flowController
                        onFinishRequested: flowController.finishOnboarding()
                    }
                }
            }
        }
    }

    // "Excluir perfil": only "Excluir" goes on; "Cancelar", a tap outside or
    // Escape close it.
    FocusScope {
        id: dialog
        objectName: "deleteProfileDialog"
        anchors.fill: parent
        visible: view._deleting !== null
        focus: visible
        onVisibleChanged: if (visible) forceActiveFocus()
        Keys.onEscapePressed: (event) => { view._deleting = null; event.accepted = true; }

        Rectangle {
            anchors.fill: parent
            color: AppTheme.shade
            TapHandler { onTapped: view._deleting = null }
            // The chips under the dialog are not hovered through it.
            HoverHandler { blocking: true }
        }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(420, parent.width - 48)
            height: dialogColumn.implicitHeight + 48
            radius: 22
            color: AppTheme.panel
            border.width: 1
            border.color: AppTheme.hairline
            TapHandler {} // taps inside stay inside

            ColumnLayout {
                id: dialogColumn
                anchors.fill: parent
                anchors.margins: 24
                spacing: 14

                AppText {
                    Layout.fillWidth: true
                    text: "Excluir perfil"
                    font.pixelSize: 22
                    font.weight: Font.Black
                }
                AppText {
                    objectName: "deleteProfileText"
                    Layout.fillWidth: true
                    text: view._deleting ? "Deseja excluir o perfil " + view._deleting.name + "?" : ""
                    color: AppTheme.textSecondary
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: 8
                    AppTextButton {
                        objectName: "deleteProfileCancel"
                        text: "Cancelar"
                        onClicked: view._deleting = null
                    }
                    AppButton {
                        objectName: "deleteProfileConfirm"
                        text: "Excluir"
                        onClicked: {
                            const id = view._deleting.id;
                            view._deleting = null;
                            flowController.deleteProfile(id);
                        }
                    }
                }
            }
        }
    }
}
