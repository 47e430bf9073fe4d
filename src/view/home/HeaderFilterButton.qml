import QtQuick
import Telvora

// A type chip of the home's title bar: the type's name, a space and its
// count, in the category chips' look with a heavier label.
CategoryChip {
    property string name
    property int count: 0

    label: name + " " + count
    fontWeight: Font.ExtraBold
}
