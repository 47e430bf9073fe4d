import QtQuick
import Telvora

// The selected profile's avatar at the right of the home's title bar, 25 px
// across; an account icon without a profile or a picture.
ProfileAvatar {
    size: 25
    fillColor: Qt.alpha(AppTheme.accent, 0.18)
    ringWidth: 1
    ringColor: Qt.alpha(AppTheme.white, 0.20)
    fallbackIcon: "account_circle"
    fallbackIconSize: 22
    fallbackIconColor: AppTheme.textPrimary
}
