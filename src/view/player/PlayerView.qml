import QtQuick
import QtQuick.Layouts
import Telvora

// The player, for now a stand-in: it names the title and the source it was
// given and closes with the result the real player hands back, without
// progress, with a partial one or with a completed one, as the button says
// (Escape: without progress).
RoutePlaceholder {
    id: view
    objectName: "playerView"
    required property var item   // CatalogItemModel
    required property var source // CatalogSourceModel

    screenName: item ? item.title : ""
    focus: true
    Navigator.closesOnEscape: true
    Navigator.escapeResult: AppRoutes.playerResult()

    AppText {
        objectName: "playerSourceTitle"
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: view.source ? view.source.rawTitle : ""
        color: AppTheme.textSecondary
    }
    AppOutlinedButton {
        objectName: "playerNoProgressButton"
        text: "Sem progresso"
        onClicked: view.Navigator.close(AppRoutes.playerResult())
    }
    AppOutlinedButton {
        objectName: "playerPartialButton"
        text: "Parcial"
        onClicked: view.Navigator.close(AppRoutes.playerResult(600, 1800, false))
    }
    AppOutlinedButton {
        objectName: "playerCompletedButton"
        text: "Concluido"
        onClicked: view.Navigator.close(AppRoutes.playerResult(1800, 1800, true))
    }
}
