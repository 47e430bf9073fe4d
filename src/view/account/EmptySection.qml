import QtQuick
import Telvora

// A favorites row without titles: the shared empty view, 32 px in from both
// sides of the band.
Item {
    AppEmptyState {
        objectName: "favoriteEmptySection"
        anchors.fill: parent
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        title: "Nenhum favorito"
        message: "Esta categoria ainda nao possui itens favoritados."
        iconName: "star_border"
    }
}
