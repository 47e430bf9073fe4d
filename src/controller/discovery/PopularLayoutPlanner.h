#pragma once

#include "controller/discovery/PopularCardSize.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// One planned row of a popular shelf: the sizes of its cards, left to right.
struct PopularLayoutRow {
    QList<PopularCardSize::Size> sizes;

    bool operator==(const PopularLayoutRow &other) const = default;
};

// How many rows a shelf of n titles gets and which sizes each row holds,
// from the number of titles alone. Pure.
class PopularLayoutPlanner
{
public:
    // The rows of fixed composition, shared by every plan.
    static const PopularLayoutRow large;                    // [L]
    static const PopularLayoutRow threeMediums;             // [M, M, M]
    static const PopularLayoutRow mediumPairWithSmallStack; // [M, M, S, S]
    static const PopularLayoutRow mediumWithSmallGrid;      // [M, S, S, S, S]

    // An opening [L] (two from 11 titles on), then rows of three mediums
    // with a further [L] after every second one while 6 or more titles
    // remain; the last 1 to 5 titles go in one closing row. No rows for
    // fewer than 1. The rows' sizes add up to `itemCount`.
    static QList<PopularLayoutRow> plan(int itemCount);
};

// How one planned row is laid out in the width given to it, and how a
// shelf's titles are shared out among its rows. Pure; QML reaches them
// through the PopularLayout singleton below.
namespace popular_layout {

// From this width on a row has the wide gap.
inline constexpr double wideRowWidth = 760;
inline constexpr double wideGap = 18;
inline constexpr double narrowGap = 12;

// Between the cards of a row, and below the row.
double rowGap(double width);
// A row of mediums, [M, M, S, S] or [M, S, S, S, S]: (W - 36) / 3 x 1.7
// within 495..680.
double posterHeight(double width);
// [L]: W x 9 / 16 within 520..760; the poster rows: posterHeight; any
// other composition: 180.
double rowHeight(const PopularLayoutRow &row, double width);
// Each of a small stack's two cards.
double smallCardHeight(double rowHeight, double gap);

bool isMediumsOnly(const PopularLayoutRow &row);
bool isMediumPairWithSmallStack(const PopularLayoutRow &row);
bool isMediumWithSmallGrid(const PopularLayoutRow &row);

// One column of a laid-out row, all of equal width: one card of `size`
// showing the row's item `first`, or (count 2) a small stack of the items
// `first` and `first + 1`.
struct RowColumn {
    int first = 0;
    int count = 1;
    PopularCardSize::Size size = PopularCardSize::Medium;

    bool operator==(const RowColumn &other) const = default;
};
// The columns of `row` given `itemCount` items from its first on: the two
// stacked compositions when they have all their items, else one card per
// item (at most one per size).
QList<RowColumn> rowColumns(const PopularLayoutRow &row, int itemCount);

// A shelf's row with the index of its first title in the shelf.
struct ShelfRow {
    int offset = 0;
    PopularLayoutRow row;

    bool operator==(const ShelfRow &other) const = default;
};
// The planned rows of a shelf of `itemCount` titles, each taking the titles
// after those of the rows before it.
QList<ShelfRow> shelfRows(int itemCount);

} // namespace popular_layout

// The measures above for the popular screen's QML. A row goes to QML as
// its list of sizes (PopularCardSize values).
class PopularLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // [{offset, sizes}] for a shelf of `itemCount` titles.
    Q_INVOKABLE static QVariantList shelfRows(int itemCount);
    Q_INVOKABLE static double rowGap(double width);
    Q_INVOKABLE static double rowHeight(const QVariantList &sizes, double width);
    Q_INVOKABLE static double smallCardHeight(double rowHeight, double gap);
    // [{first, count, size}].
    Q_INVOKABLE static QVariantList rowColumns(const QVariantList &sizes, int itemCount);

    static PopularLayoutRow rowOf(const QVariantList &sizes);
    static QVariantList sizesOf(const PopularLayoutRow &row);
};

} // namespace telvora
