import QtQuick
import Telvora

// Decides which screen comes before the home and finally opens the home:
// shows what its SessionGateController says. Each screen is keyed: a new key
// builds a fresh screen with its inputs, the same key keeps the screen and
// hands it the new session. The validation page has no key.
FocusScope {
    id: view
    focus: true

    readonly property alias controller: gate
    readonly property Item currentScreen: view._screen
    readonly property bool validationShown: gate.screen === SessionGateController.Validation

    property Item _screen: null
    property string _loadedKey: ""

    WindowFrameWait {
        id: frames
        window: view.Window.window
    }

    SessionGateController {
        id: gate
        objectName: "sessionGateController"
        frameWait: frames
        onStateChanged: view._apply()
    }

    // The restore starts once the gate is in a window, so its first frame
    // shows the restoring page.
    readonly property var _window: Window.window
    on_WindowChanged: _startWhenShown()
    Component.onCompleted: _startWhenShown()

    function _startWhenShown() {
        if (view._window)
            gate.start();
    }

    function _dropScreen() {
        if (!view._screen)
            return;
        view._screen.visible = false;
        view._screen.destroy();
        view._screen = null;
    }

    function _build() {
        const session = gate.session;
        switch (gate.screen) {
        case SessionGateController.Login:
            return loginComponent.createObject(screenHolder);
        case SessionGateController.Register:
            return registerComponent.createObject(screenHolder);
        case SessionGateController.Onboarding:
            return onboardingComponent.createObject(screenHolder, { session: session, startAtList: gate.startAtList });
        case SessionGateController.Profiles:
            return profilesComponent.createObject(screenHolder, { session: session });
        case SessionGateController.Home:
            return homeComponent.createObject(screenHolder, { session: session });
        }
        return null;
    }

    // Reads the controller itself: bindings on the same signal may not have
    // been brought up to date yet when this runs.
    function _apply() {
        if (gate.screen === SessionGateController.Validation) {
            // Whatever comes after the page is built afresh.
            view._loadedKey = "";
            view._dropScreen();
            return;
        }
        if (gate.screenKey !== view._loadedKey || !view._screen) {
            view._dropScreen();
            view._loadedKey = gate.screenKey;
            view._screen = view._build();
            if (view._screen)
                view._screen.focus = true;
            return;
        }
        // The same key keeps the screen: it takes the new session.
        switch (gate.screen) {
        case SessionGateController.Onboarding:
            view._screen.session = gate.session;
            view._screen.startAtList = gate.startAtList;
            break;
        case SessionGateController.Profiles:
        case SessionGateController.Home:
            view._screen.session = gate.session;
            break;
        }
    }

    // Built only while shown: once the gate has moved on, the page's
    // backdrop, pictures and layers are gone instead of staying hidden
    // under every screen that follows.
    Loader {
        objectName: "sessionValidationLoader"
        anchors.fill: parent
        active: view.validationShown
        focus: active
        sourceComponent: SessionValidationView {
            objectName: "sessionValidationView"
            focus: true
            title: gate.validationTitle
            message: gate.validationMessage
            failed: gate.validationFailed
            onRetry: gate.retry()
            onLogout: gate.logout()
        }
    }

    FocusScope {
        id: screenHolder
        objectName: "sessionGateScreen"
        anchors.fill: parent
        visible: !view.validationShown
        focus: visible
    }

    Component {
        id: loginComponent
        LoginView {
            anchors.fill: parent
            onAuthenticated: (controller) => gate.acceptSessionFrom(controller)
            onCreateAccount: gate.showRegister()
        }
    }
    Component {
        id: registerComponent
        RegisterView {
            anchors.fill: parent
            onAuthenticated: (controller) => gate.acceptSessionFrom(controller)
            onBackToLogin: gate.showLogin()
        }
    }
    Component {
        id: onboardingComponent
        OnboardingFlowView {
            anchors.fill: parent
            onCompleted: (session) => gate.acceptOnboardingSessionValue(session)
            onLogout: gate.logout()
        }
    }
    Component {
        id: profilesComponent
        ProfileSelectionView {
            anchors.fill: parent
            onSelected: (controller) => gate.acceptSessionFrom(controller)
        }
    }
    Component {
        id: homeComponent
        VersionUpdateOptionalNoticeHost {
            id: host
            required property var session
            anchors.fill: parent
            held: home.controller.overlayMode !== HomeScreenController.None

            HomeView {
                id: home
                anchors.fill: parent
                session: host.session
            }
        }
    }
}
