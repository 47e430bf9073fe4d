import QtQuick
import Telvora

// The link's state on top of the content: linked, a link icon in the success
// colour; not linked, an unlink icon in the accent colour; beside it the
// controller's two lines.
TraktBadgeCard {
    id: card
    required property TraktViewController controller

    objectName: "traktHeaderCard"
    iconName: controller.linked ? "link" : "link_off"
    badgeColor: controller.linked ? AppTheme.noticeSuccess : AppTheme.accent
    title: controller.headerTitle
    text: controller.headerSubtitle
}
