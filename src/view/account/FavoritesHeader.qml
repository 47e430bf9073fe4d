import QtQuick
import QtQuick.Layouts
import Telvora

// The favorites page's header: "Voltar", the page's heading and "Atualizar".
RowLayout {
    id: header
    signal back()
    signal refresh()

    spacing: 16

    AccountCircleButton {
        objectName: "overlayBackButton"
        iconName: "arrow_back"
        tooltip: "Voltar"
        onPressed: header.back()
    }
    AccountOverlayHeading {
        Layout.fillWidth: true
        iconName: "star"
        title: "Favoritos"
        subtitle: "Seus filmes, series e canais salvos neste perfil."
    }
    AccountCircleButton {
        objectName: "overlayRefreshButton"
        iconName: "refresh"
        tooltip: "Atualizar"
        onPressed: header.refresh()
    }
}
