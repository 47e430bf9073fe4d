import QtQuick
import Telvora

// The import of the Trakt watched history: its state (a done-all badge in
// the success colour once the job is done) and the button that starts it,
// off while an import runs.
TraktBadgeCard {
    id: card
    required property TraktViewController controller

    objectName: "traktImportPanel"
    iconName: controller.importDone ? "done_all" : "download"
    badgeColor: controller.importDone ? AppTheme.noticeSuccess : AppTheme.accent
    title: "Historico assistido"
    text: controller.importCardText

    SettingsActionButton {
        objectName: "traktImportButton"
        text: card.controller.importButtonText
        iconName: "download_done"
        busy: card.controller.importing
        busySize: 18
        enabled: !card.controller.importing
        onClicked: card.controller.importWatched()
    }
}
