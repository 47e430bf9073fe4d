import QtQuick
import Telvora

// The profile editor's avatar: a 52 px circle tinted and ringed with the
// accent showing the selected avatar (web addresses only, straight from the
// network), or a face icon in the accent colour with none or when the
// picture does not load.
ProfileAvatar {
    id: preview
    // Empty for none.
    property string address

    profile: ({ hasAvatar: address.length > 0, displayAvatarUrl: AvatarImage.source(address) })
    size: 52
    fillColor: AppTheme.accentTint
    fallbackIcon: "face"
    fallbackIconSize: 26
    fallbackIconColor: AppTheme.accent
    ringWidth: 1
    ringColor: AppTheme.accent
}
