import QtQuick
import QtQuick.Layouts
import Telvora

// The history page's header: "Voltar", the page's heading (taking the free
// width), the search field and "Atualizar". The field shows the controller's
// search text and hands each edit to it.
RowLayout {
    id: header
    required property HistoryViewController controller
    readonly property alias searchField: field
    signal back()

    spacing: 0

    AccountCircleButton {
        objectName: "overlayBackButton"
        iconName: "arrow_back"
        tooltip: "Voltar"
        onPressed: header.back()
    }
    Item { Layout.preferredWidth: 16 }
    AccountOverlayHeading {
        Layout.fillWidth: true
        iconName: "history"
        title: "Historico"
        subtitle: "Revise tudo que este perfil ja assistiu."
    }
    Item { Layout.preferredWidth: 18 }
    HistorySearchField {
        id: field
        objectName: "historySearchField"
        Layout.preferredWidth: 330
        text: header.controller.searchText
        onEdited: (text) => header.controller.searchText = text
        onSubmitted: header.controller.submitSearch()
        onCleared: header.controller.clearSearch()
    }
    Item { Layout.preferredWidth: 12 }
    AccountCircleButton {
        objectName: "overlayRefreshButton"
        iconName: "refresh"
        tooltip: "Atualizar"
        onPressed: header.controller.reload()
    }
}
