import QtQuick
import Telvora

// The onboarding flow, for now a placeholder naming the session and the step
// it opens at, with a sign-out.
PlaceholderScreen {
    objectName: "onboardingFlowView"
    screenName: startAtList ? "Configurar lista" : "Configurar perfis"
    offerLogout: true
    required session
    required startAtList
}
