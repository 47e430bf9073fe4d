import QtQuick
import Telvora

// Decides which screen comes before the home and finally opens the home:
// shows what its SessionGateController says. Each screen is keyed: a new key
// builds a fresh screen, the same key keeps the screen and hands it the new
// session. The validation page has no key.
FocusScope {
    id: view
    focus: true

    readonly property alias controller: gate
    readonly property Item currentScreen: screenLoader.item
    readonly property bool validationShown: _isValidation(gate.screen)

    property string _loadedKey: ""

    SessionGateController {
        id: gate
        objectName: "sessionGateController"
        window: view.Window.window
        onStateChanged: view._apply()
    }

    readonly property var _window: Window.window
    on_WindowChanged: _startWhenShown()
    Component.onCompleted: _startWhenShown()

    function _startWhenShown() {
        if (view._window)
            gate.start();
    }

    // Before the first decision the page shows the restore.
    function _isValidation(screen) {
        return screen === "validation" || screen === "";
    }

    function _componentFor(screen) {
        switch (screen) {
        case "login": return loginComponent;
        case "register": return registerComponent;
        case "onboarding": return onboardingComponent;
        case "profiles": return profilesComponent;
        case "home": return homeComponent;
        }
        return null;
    }

    // A new key builds the screen afresh; the same key keeps it and only
    // writes the new session into it.
    // Reads the controller itself: bindings on the same signal may not have
    // been brought up to date yet when this runs.
    function _apply() {
        if (view._isValidation(gate.screen)) {
            // The page has no key: whatever comes after it is built afresh.
            view._loadedKey = "";
            screenLoader.sourceComponent = null;
            return;
        }
        if (gate.screenKey !== view._loadedKey || !screenLoader.item) {
            view._loadedKey = gate.screenKey;
            screenLoader.sourceComponent = null;
            screenLoader.sourceComponent = view._componentFor(gate.screen);
        }
        const item = screenLoader.item;
        if (item && item.session !== undefined)
            item.session = gate.session;
        if (item && item.startAtList !== undefined)
            item.startAtList = gate.startAtList;
    }

    SessionValidationView {
        objectName: "sessionValidationView"
        anchors.fill: parent
        visible: view.validationShown
        focus: visible
        step: gate.validationStep
        title: gate.validationTitle
        message: gate.validationMessage
        onRetry: gate.retry()
        onLogout: gate.logout()
    }

    Loader {
        id: screenLoader
        objectName: "sessionGateScreen"
        anchors.fill: parent
        visible: !view.validationShown
        focus: visible
    }

    Component {
        id: loginComponent
        LoginView {
            onAuthenticated: (controller) => gate.acceptSessionFrom(controller)
            onCreateAccount: gate.showRegister()
        }
    }
    Component {
        id: registerComponent
        RegisterView {
            onAuthenticated: (controller) => gate.acceptSessionFrom(controller)
            onBackToLogin: gate.showLogin()
        }
    }
    Component {
        id: onboardingComponent
        OnboardingFlowView {
            onLogout: gate.logout()
        }
    }
    Component {
        id: profilesComponent
        ProfileSelectionView {
            onSelected: (controller) => gate.acceptSessionFrom(controller)
        }
    }
    Component {
        id: homeComponent
        VersionUpdateOptionalNoticeHost {
            // The screen's session is the home's.
            property var session: null
            onSessionChanged: home.session = session

            HomeView {
                id: home
                anchors.fill: parent
                onLogout: gate.logout()
            }
        }
    }
}
