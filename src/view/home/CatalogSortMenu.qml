import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvora

// The sort drop-down of the home's title bar: shows the catalog's sort and
// offers the six orders; choosing one reports its key.
ComboBox {
    id: menu
    property string sortKey: "rating_desc"
    signal sortChosen(string key)

    readonly property var entries: [
        { key: "rating_desc", label: "TMDb: maior nota" },
        { key: "title_asc", label: "Titulo A-Z" },
        { key: "title_desc", label: "Titulo Z-A" },
        { key: "year_desc", label: "Ano: recentes" },
        { key: "year_asc", label: "Ano: antigos" },
        { key: "recent_desc", label: "Adicionados recentemente" }
    ]
    function _indexOf(key) {
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i].key === key)
                return i;
        }
        return -1;
    }

    implicitWidth: 236
    implicitHeight: 40
    model: entries
    textRole: "label"
    valueRole: "key"
    currentIndex: _indexOf(sortKey)
    font.family: AppTheme.fontFamily
    font.pixelSize: 14
    Material.foreground: AppTheme.textPrimary
    Material.background: AppTheme.panel
    Material.accent: AppTheme.accent

    // The keys go back to the page once the menu closed: a letter typed
    // later would otherwise choose another order.
    Connections {
        target: menu.popup
        function onClosed() { menu.focus = false; }
    }

    onActivated: (index) => {
        menu.focus = false;
        menu.sortChosen(entries[index].key);
        // Shows the catalog's sort again until it has changed.
        currentIndex = Qt.binding(() => _indexOf(menu.sortKey));
    }

    background: Rectangle {
        implicitWidth: 236
        implicitHeight: 40
        radius: 12
        color: AppTheme.inputFill
        border.width: 1
        border.color: menu.activeFocus || menu.popup.visible ? AppTheme.inputFocusedBorder : AppTheme.inputBorder
    }
    contentItem: AppText {
        leftPadding: 14
        rightPadding: menu.indicator.width + 6
        text: menu.displayText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: AppIcon {
        x: menu.width - width - 10
        y: (menu.height - height) / 2
        name: "arrow_drop_down"
        size: 22
        color: AppTheme.textSecondary
    }
}
