import QtQuick
import Telvora

// The category strip: "Tudo", "Favoritos", "Novidades" and one chip per
// category of the shown type, "name (total)", in the order the server sent
// them; a spinner alone while the categories load. The row is dragged
// sideways with the mouse, touch or a pen (or scrolled with a sideways wheel)
// and shows no scroll bar; an up-and-down wheel goes on to the page.
Item {
    id: strip
    required property CatalogController catalog
    signal categoryChosen(var category) // a name, or null for every category
    signal favoritesChosen()
    signal noveltiesChosen()

    implicitHeight: 46
    clip: true

    AppSpinner {
        objectName: "categoriesSpinner"
        anchors.verticalCenter: parent.verticalCenter
        visible: strip.catalog.isLoadingCategories
        size: 22
        color: AppTheme.accent
    }

    Item {
        id: viewport
        objectName: "categoryViewport"
        anchors.fill: parent
        visible: !strip.catalog.isLoadingCategories

        // How far the row is pulled to the left, within what it overflows.
        property real offset: 0
        readonly property real maxOffset: Math.max(0, chips.width - width)
        onMaxOffsetChanged: offset = Math.min(offset, maxOffset)

        Row {
            id: chips
            objectName: "categoryChips"
            x: -viewport.offset
            anchors.verticalCenter: parent.verticalCenter
            spacing: 20

            CategoryChip {
                objectName: "categoryChipAll"
                label: "Tudo"
                selected: !strip.catalog.hasCategory && !strip.catalog.favoritesOnly && !strip.catalog.noveltiesOnly
                onPressed: strip.categoryChosen(null)
            }
            CategoryChip {
                objectName: "categoryChipFavorites"
                label: "Favoritos"
                selected: strip.catalog.favoritesOnly
                onPressed: strip.favoritesChosen()
            }
            CategoryChip {
                objectName: "categoryChipNovelties"
                label: "Novidades"
                selected: strip.catalog.noveltiesOnly
                onPressed: strip.noveltiesChosen()
            }
            Repeater {
                model: strip.catalog.categories
                delegate: CategoryChip {
                    required property int index
                    required property string name
                    required property var total
                    objectName: "categoryChip_" + index
                    label: name + " (" + total + ")"
                    selected: strip.catalog.hasCategory && strip.catalog.category === name
                    onPressed: strip.categoryChosen(name)
                }
            }
        }

        DragHandler {
            id: drag
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            property real startOffset: 0
            onActiveChanged: if (active) startOffset = viewport.offset
            onTranslationChanged: if (active) viewport.offset = Math.max(0, Math.min(viewport.maxOffset, startOffset - translation.x))
        }
        WheelHandler {
            orientation: Qt.Horizontal
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: (event) => {
                const delta = event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.angleDelta.x / 2;
                if (delta === 0 || viewport.maxOffset === 0) {
                    event.accepted = false;
                    return;
                }
                viewport.offset = Math.max(0, Math.min(viewport.maxOffset, viewport.offset - delta));
            }
        }
    }
}
