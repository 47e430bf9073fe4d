/*
 * Turns a shelf's title count into rows of card sizes, then into the measures and columns that
 * draw them. The planner picks the compositions, popular_layout adds each row's first title,
 * height and columns, and PopularLayout passes the results to QML as variant lists and maps. Rows
 * are recognised by comparing their sizes, so a row that went to QML and back gets the same
 * layout. No state changes between calls.
 */
#include "controller/discovery/PopularLayoutPlanner.h"

#include <QVariantMap>

#include <algorithm>

namespace telvora {

using PopularCardSize::Large;
using PopularCardSize::Medium;
using PopularCardSize::Small;

const PopularLayoutRow PopularLayoutPlanner::large{{Large}};
const PopularLayoutRow PopularLayoutPlanner::threeMediums{{Medium, Medium, Medium}};
const PopularLayoutRow PopularLayoutPlanner::mediumPairWithSmallStack{{Medium, Medium, Small, Small}};
const PopularLayoutRow PopularLayoutPlanner::mediumWithSmallGrid{{Medium, Small, Small, Small, Small}};

QList<PopularLayoutRow> PopularLayoutPlanner::plan(int itemCount)
{
    QList<PopularLayoutRow> rows;
    if (itemCount < 1)
        return rows;
    rows.append(large);
    int remaining = itemCount - 1;
    // With 11 titles, 10 remain here: a second large row goes in, then three rows of three
    // mediums, 1 + 1 + 3 + 3 + 3. With 10 titles, 9 remain and there is one large row before them.
    if (remaining >= 10) {
        rows.append(large);
        --remaining;
    }
    // Rows of three mediums since the last large row; the opening ones do
    // not count.
    int sinceLarge = 0;
    while (remaining > 0) {
        switch (remaining) {
        case 1: rows.append(PopularLayoutRow{{Medium}}); return rows;
        case 2: rows.append(PopularLayoutRow{{Medium, Medium}}); return rows;
        case 3: rows.append(threeMediums); return rows;
        case 4: rows.append(mediumPairWithSmallStack); return rows;
        case 5: rows.append(mediumWithSmallGrid); return rows;
        // Reached with 6 or more titles left, so taking 3 leaves at least 3 and a closing case
        // above always ends the loop. With 14 titles: two large, two rows of mediums, a large one,
        // then the closing five.
        default:
            if (sinceLarge < 2) {
                rows.append(threeMediums);
                remaining -= 3;
                ++sinceLarge;
            } else {
                rows.append(large);
                remaining -= 1;
                sinceLarge = 0;
            }
        }
    }
    return rows;
}

namespace popular_layout {

double rowGap(double width)
{
    return width >= wideRowWidth ? wideGap : narrowGap;
}

double posterHeight(double width)
{
    // A width of 1000 gives 964 / 3 x 1.7, about 546; from 1236 on the height stays at 680.
    return std::clamp((width - 36) / 3 * 1.7, 495.0, 680.0);
}

bool isMediumsOnly(const PopularLayoutRow &row)
{
    // all_of is true for an empty list, so without this check an empty row would get the poster
    // height instead of 180.
    return !row.sizes.isEmpty()
        && std::all_of(row.sizes.cbegin(), row.sizes.cend(),
                       [](PopularCardSize::Size size) { return size == Medium; });
}

bool isMediumPairWithSmallStack(const PopularLayoutRow &row)
{
    return row == PopularLayoutPlanner::mediumPairWithSmallStack;
}

bool isMediumWithSmallGrid(const PopularLayoutRow &row)
{
    return row == PopularLayoutPlanner::mediumWithSmallGrid;
}

double rowHeight(const PopularLayoutRow &row, double width)
{
    if (row == PopularLayoutPlanner::large)
        return std::clamp(width * 9 / 16, 520.0, 760.0);
    if (isMediumsOnly(row) || isMediumPairWithSmallStack(row) || isMediumWithSmallGrid(row))
        return posterHeight(width);
    // No row from plan() gets here; an empty row or a mix such as [M, S] does.
    return 180;
}

double smallCardHeight(double rowHeight, double gap)
{
    // Two cards and the gap fill the row exactly: 546 with a gap of 18 gives 264 each.
    return (rowHeight - gap) / 2;
}

QList<RowColumn> rowColumns(const PopularLayoutRow &row, int itemCount)
{
    // With 3 items this row falls through to three single cards, M, M and S, since a stack would
    // point at a missing item.
    if (isMediumPairWithSmallStack(row) && itemCount >= 4)
        return {{0, 1, Medium}, {1, 1, Medium}, {2, 2, Small}};
    if (isMediumWithSmallGrid(row) && itemCount >= 5)
        return {{0, 1, Medium}, {1, 2, Small}, {3, 2, Small}};
    QList<RowColumn> columns;
    const int count = std::min(int(row.sizes.size()), std::max(0, itemCount));
    for (int i = 0; i < count; ++i)
        columns.append({i, 1, row.sizes.at(i)});
    return columns;
}

QList<ShelfRow> shelfRows(int itemCount)
{
    QList<ShelfRow> rows;
    int offset = 0;
    // For 11 titles the offsets are 0, 1, 2, 5 and 8.
    for (const PopularLayoutRow &row : PopularLayoutPlanner::plan(itemCount)) {
        rows.append({offset, row});
        offset += int(row.sizes.size());
    }
    return rows;
}

} // namespace popular_layout

PopularLayoutRow PopularLayout::rowOf(const QVariantList &sizes)
{
    PopularLayoutRow row;
    for (const QVariant &size : sizes) {
        bool ok = false;
        const int value = size.toInt(&ok);
        // An entry that is no number or out of range is dropped, which shortens the row and can
        // change its composition.
        if (ok && value >= Large && value <= Small)
            row.sizes.append(PopularCardSize::Size(value));
    }
    return row;
}

QVariantList PopularLayout::sizesOf(const PopularLayoutRow &row)
{
    QVariantList sizes;
    for (const PopularCardSize::Size size : row.sizes)
        sizes.append(int(size));
    return sizes;
}

QVariantList PopularLayout::shelfRows(int itemCount)
{
    QVariantList rows;
    for (const popular_layout::ShelfRow &row : popular_layout::shelfRows(itemCount))
        rows.append(
            QVariantMap{{QStringLiteral("offset"), row.offset}, {QStringLiteral("sizes"), sizesOf(row.row)}});
    return rows;
}

double PopularLayout::rowGap(double width)
{
    return popular_layout::rowGap(width);
}

double PopularLayout::rowHeight(const QVariantList &sizes, double width)
{
    return popular_layout::rowHeight(rowOf(sizes), width);
}

double PopularLayout::smallCardHeight(double rowHeight, double gap)
{
    return popular_layout::smallCardHeight(rowHeight, gap);
}

QVariantList PopularLayout::rowColumns(const QVariantList &sizes, int itemCount)
{
    QVariantList columns;
    for (const popular_layout::RowColumn &column : popular_layout::rowColumns(rowOf(sizes), itemCount)) {
        columns.append(QVariantMap{{QStringLiteral("first"), column.first},
                                   {QStringLiteral("count"), column.count},
                                   {QStringLiteral("size"), int(column.size)}});
    }
    return columns;
}

} // namespace telvora
