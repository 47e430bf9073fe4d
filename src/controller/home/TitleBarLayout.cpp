/*
 * Divides a title bar's width between the sort menu, the search field, the profile's name and the
 * product's name. The free functions do the arithmetic, and the QML singleton only forwards to
 * them and packs the result into a map.
 */
#include "controller/home/TitleBarLayout.h"

#include <QVariantMap>

#include <algorithm>

namespace telvora {

namespace title_bar_layout {

HomeBarWidths homeBar(double barWidth, double fixedWidth, double productTitleWidth, double profileLabelWidth)
{
    const double label = std::clamp(profileLabelWidth, 0.0, profileLabelMaximumWidth);
    const double least = searchMinimumWidth + sortMinimumWidth;
    double room = std::max(0.0, barWidth - fixedWidth);

    HomeBarWidths widths;
    // Judged with the whole label, so the product's name goes before the profile's name shrinks.
    // With room 320, title 100 and label 80, 140 is below 270 and the title is dropped; the label
    // then gets 320 - 270 = 50.
    widths.showsProductTitle = room - std::max(0.0, productTitleWidth) - label >= least;
    if (widths.showsProductTitle)
        room -= std::max(0.0, productTitleWidth);
    widths.profileLabel = profileLabel(room - least, label);
    room -= widths.profileLabel;
    // Room 420 gives search 184 and sort 236; room 270 gives 120 and 150; room 230 gives 96 and
    // 134.
    widths.search = room >= least ? std::clamp(room - sortWidth, searchMinimumWidth, searchMaximumWidth)
                                  : std::max(searchNarrowestWidth, room - sortMinimumWidth);
    widths.sort = std::clamp(room - widths.search, sortNarrowestWidth, sortWidth);
    return widths;
}

double profileLabel(double room, double labelWidth)
{
    const double label = std::clamp(labelWidth, 0.0, profileLabelMaximumWidth);
    // Tested before the minimum, so a name naturally shorter than 32 still shows whole when it
    // fits.
    if (room >= label)
        return label;
    return room >= profileLabelMinimumWidth ? room : 0;
}

} // namespace title_bar_layout

QVariantMap TitleBarLayout::homeBar(double barWidth, double fixedWidth, double productTitleWidth,
                                    double profileLabelWidth)
{
    const title_bar_layout::HomeBarWidths widths = title_bar_layout::homeBar(
        barWidth, fixedWidth, productTitleWidth, profileLabelWidth);
    return {{QStringLiteral("sort"), widths.sort},
            {QStringLiteral("search"), widths.search},
            {QStringLiteral("profileLabel"), widths.profileLabel},
            {QStringLiteral("showsProductTitle"), widths.showsProductTitle}};
}

double TitleBarLayout::profileLabelWidth(double room, double labelWidth)
{
    return title_bar_layout::profileLabel(room, labelWidth);
}

} // namespace telvora
