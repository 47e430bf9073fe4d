#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// How the title bars of the home and the popular screen share a narrow
// window: what gives way, in the order it gives way, so that no control is
// drawn under another at any width the window allows. Pure functions; QML
// reaches them through the TitleBarLayout singleton below.
namespace title_bar_layout {

// The home's sort menu at ease, at its usual narrowest and at its very
// narrowest (its label elides).
inline constexpr double sortWidth = 236;
inline constexpr double sortMinimumWidth = 150;
inline constexpr double sortNarrowestWidth = 128;
// The home's search field at its widest, at its usual narrowest and at its
// very narrowest (its hint elides).
inline constexpr double searchMaximumWidth = 420;
inline constexpr double searchMinimumWidth = 120;
inline constexpr double searchNarrowestWidth = 96;
// A profile's name cut shorter than this is not shown at all (the avatar
// stays); a longer one than the maximum elides even in a wide window.
inline constexpr double profileLabelMinimumWidth = 32;
inline constexpr double profileLabelMaximumWidth = 160;

struct HomeBarWidths {
    double sort = sortWidth;
    double search = searchMaximumWidth;
    double profileLabel = 0;
    bool showsProductTitle = true;
    bool operator==(const HomeBarWidths &) const = default;
};

// The home's bar `barWidth` wide, of which `fixedWidth` keeps its width
// whatever the window (margins, the buttons, the chips, the avatar). The
// search field gives way first, down to its usual narrowest, then the sort
// menu; then the product's name (`productTitleWidth` with the space and the
// divider after it) goes; then the profile's name (`profileLabelWidth` at
// ease) elides and goes; last the search field and then the sort menu go
// down to their very narrowest.
HomeBarWidths homeBar(double barWidth, double fixedWidth, double productTitleWidth, double profileLabelWidth);

// The width of a profile's name (`labelWidth` at ease) in `room`: all of
// it (up to profileLabelMaximumWidth) when it fits, else what is left,
// nothing below profileLabelMinimumWidth.
double profileLabel(double room, double labelWidth);

} // namespace title_bar_layout

// The rules above for the title bars' QML.
class TitleBarLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double sortWidth READ sortWidth CONSTANT)
    Q_PROPERTY(double searchMaximumWidth READ searchMaximumWidth CONSTANT)

public:
    using QObject::QObject;

    static double sortWidth() { return title_bar_layout::sortWidth; }
    static double searchMaximumWidth() { return title_bar_layout::searchMaximumWidth; }

    // homeBar() as a map: sort, search, profileLabel, showsProductTitle.
    Q_INVOKABLE static QVariantMap homeBar(double barWidth, double fixedWidth, double productTitleWidth,
                                           double profileLabelWidth);
    Q_INVOKABLE static double profileLabelWidth(double room, double labelWidth);
};

} // namespace telvora
