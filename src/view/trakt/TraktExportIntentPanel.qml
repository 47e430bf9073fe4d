import QtQuick
import Telvora

// What could go to Trakt: the review's state and the button that opens the
// review, on only once the import is done and the review is not open.
TraktBadgeCard {
    id: card
    required property TraktReviewController controller

    objectName: "traktReviewPanel"
    iconName: "upload"
    title: "Exportar historico ao Trakt"
    text: controller.reviewCardText

    SettingsOutlinedActionButton {
        objectName: "traktReviewButton"
        text: card.controller.reviewButtonText
        iconName: "table_rows"
        busy: card.controller.loadingReview
        busySize: 18
        enabled: card.controller.canOpenReview
        onClicked: card.controller.openReconciliation()
    }
}
