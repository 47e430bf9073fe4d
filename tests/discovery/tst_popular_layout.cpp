// The popular shelves' layout: the planner against the Part's worked plans
// and over every count up to 200, how one row is measured in its width
// (gap, height, small cards) and split into columns, and how a shelf's
// titles are shared out among its rows.

#include "controller/discovery/PopularLayoutPlanner.h"

#include <QTest>

#include <cmath>

using namespace telvora;
namespace layout = telvora::popular_layout;
using Size = PopularCardSize::Size;

namespace {

// "L|MMM|MMSS": rows apart by "|", one letter per card.
QList<PopularLayoutRow> rowsOf(const QString &text)
{
    QList<PopularLayoutRow> rows;
    // Splitting an empty string still gives one empty part, which would become a row with no
    // cards. Returning early keeps "" equal to an empty plan, as the counts 0 and -1 need.
    if (text.isEmpty())
        return rows;
    for (const QString &part : text.split(QLatin1Char('|'))) {
        PopularLayoutRow row;
        for (const QChar c : part) {
            // A letter other than L or M is read as Small without complaint, so a mistyped plan
            // string shows up only as a failed comparison later.
            row.sizes.append(c == QLatin1Char('L')       ? PopularCardSize::Large
                                 : c == QLatin1Char('M') ? PopularCardSize::Medium
                                                         : PopularCardSize::Small);
        }
        rows.append(row);
    }
    return rows;
}

// The inverse of rowsOf, used to make failures readable. An empty list and a single row without
// cards both give "", so equal text alone does not prove equal rows.
QString textOf(const QList<PopularLayoutRow> &rows)
{
    QStringList parts;
    for (const PopularLayoutRow &row : rows) {
        QString part;
        for (const Size size : row.sizes)
            part += size == PopularCardSize::Large ? QLatin1Char('L')
                : size == PopularCardSize::Medium  ? QLatin1Char('M')
                                                   : QLatin1Char('S');
        parts.append(part);
    }
    return parts.join(QLatin1Char('|'));
}

bool near(double actual, double expected)
{
    return std::abs(actual - expected) < 0.01;
}

} // namespace

// Qt Test runs each private slot as a test, and where a slot has a partner named with _data, it
// runs the slot once per row of that table. Renaming one of a pair without the other breaks the
// link.
class PopularLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workedPlans_data();
    void workedPlans();
    void everyCountUpTo200();
    void fixedRowsAreShared();
    void gap_data();
    void gap();
    void rowHeight_data();
    void rowHeight();
    void smallCards();
    void columns_data();
    void columns();
    void shelfRows();
    void qmlReadsTheSame();
};

void PopularLayoutTest::workedPlans_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("plan");

    QTest::newRow("-1: no rows") << -1 << "";
    QTest::newRow("0: no rows") << 0 << "";
    QTest::newRow("1") << 1 << "L";
    QTest::newRow("2") << 2 << "L|M";
    QTest::newRow("3") << 3 << "L|MM";
    QTest::newRow("4") << 4 << "L|MMM";
    // One large card leaves 4 titles, closed by a single row of one medium pair and two smalls
    // instead of a row of three followed by a lone medium. With 5 left, the closing row is one
    // medium and four smalls.
    QTest::newRow("5") << 5 << "L|MMSS";
    QTest::newRow("6") << 6 << "L|MSSSS";
    QTest::newRow("7") << 7 << "L|MMM|MMM";
    // After the large row and two rows of three, 3 titles remain. That is fewer than 6, so no
    // large row comes between and a third row of three closes the plan.
    QTest::newRow("10: one opening large row") << 10 << "L|MMM|MMM|MMM";
    QTest::newRow("11: two opening large rows") << 11 << "L|L|MMM|MMM|MMM";
    QTest::newRow("12") << 12 << "L|L|MMM|MMM|MMSS";
    // After two rows of three a large row only while 6 or more remain.
    QTest::newRow("13: 5 left after two rows, no large") << 13 << "L|L|MMM|MMM|MSSSS";
    QTest::newRow("14: 6 left, a large row") << 14 << "L|L|MMM|MMM|L|MSSSS";
    // The opening rows use 1 + 1 + 3 + 3 = 8 titles and leave 12, so a large row follows. The next
    // two rows of three bring the total to 15, and the last 5 fill the closing row.
    QTest::newRow("20") << 20 << "L|L|MMM|MMM|L|MMM|MMM|MSSSS";
}

void PopularLayoutTest::workedPlans()
{
    QFETCH(int, count);
    QFETCH(QString, plan);
    const QList<PopularLayoutRow> rows = PopularLayoutPlanner::plan(count);
    QCOMPARE(textOf(rows), plan);
    // Compares the rows themselves after the text, because textOf prints any size other than Large
    // and Medium as S and cannot tell an empty plan from one empty row.
    QCOMPARE(rows, rowsOf(plan));
}

void PopularLayoutTest::everyCountUpTo200()
{
    const QStringList allowed{QStringLiteral("L"),   QStringLiteral("M"),    QStringLiteral("MM"),
                              QStringLiteral("MMM"), QStringLiteral("MMSS"), QStringLiteral("MSSSS")};
    // Only the last row takes what is left over.
    const QStringList closingOnly{QStringLiteral("M"), QStringLiteral("MM"), QStringLiteral("MMSS"),
                                  QStringLiteral("MSSSS")};
    for (int n = 0; n <= 200; ++n) {
        const QList<PopularLayoutRow> rows = PopularLayoutPlanner::plan(n);
        // Without the case for 0, the split would report one empty row for an empty plan.
        const QStringList parts = n == 0 ? QStringList() : textOf(rows).split(QLatin1Char('|'));
        int total = 0;
        for (const PopularLayoutRow &row : rows)
            total += int(row.sizes.size());
        QVERIFY2(total == n, qPrintable(QStringLiteral("n = %1: %2").arg(n).arg(textOf(rows))));
        if (n == 0) {
            QVERIFY(rows.isEmpty());
            continue;
        }
        QCOMPARE(parts.first(), QStringLiteral("L"));
        // Checks both directions: a second large row from 11 titles up, and none below. For n = 1
        // there is no second row, and value(1) then gives an empty string instead of reading out
        // of range.
        QCOMPARE(parts.value(1) == QLatin1String("L"), n >= 11);
        int threesInARow = 0;
        for (int i = 0; i < parts.size(); ++i) {
            const QString &part = parts.at(i);
            QVERIFY2(allowed.contains(part),
                     qPrintable(QStringLiteral("n = %1: row %2 is %3").arg(n).arg(i).arg(part)));
            if (i + 1 < parts.size())
                QVERIFY2(!closingOnly.contains(part),
                         qPrintable(QStringLiteral("n = %1: row %2").arg(n).arg(i)));
            // A large row after every second row of three, while 6 or more
            // titles remain; the closing row may be a third.
            threesInARow = part == QLatin1String("MMM") ? threesInARow + 1 : 0;
            // The last row is exempt: at n = 10 the counter reaches 3 on the closing row, which is
            // allowed.
            if (i + 1 < parts.size())
                QVERIFY2(threesInARow <= 2,
                         qPrintable(QStringLiteral("n = %1: %2").arg(n).arg(textOf(rows))));
        }
    }
}

void PopularLayoutTest::fixedRowsAreShared()
{
    // The rows of fixed composition are the shared constants, not copies
    // built per call.
    const QList<PopularLayoutRow> rows = PopularLayoutPlanner::plan(20);
    QCOMPARE(rows.at(0), PopularLayoutPlanner::large);
    QCOMPARE(rows.at(2), PopularLayoutPlanner::threeMediums);
    QCOMPARE(rows.last(), PopularLayoutPlanner::mediumWithSmallGrid);
    // Equal contents are not enough here. isSharedWith holds only while both lists point to the
    // same data, so a row built afresh or detached by a write would pass the comparisons above and
    // fail this one.
    QVERIFY(rows.at(0).sizes.isSharedWith(PopularLayoutPlanner::large.sizes));
    QVERIFY(rows.at(2).sizes.isSharedWith(PopularLayoutPlanner::threeMediums.sizes));
    QVERIFY(rows.last().sizes.isSharedWith(PopularLayoutPlanner::mediumWithSmallGrid.sizes));
    // The plan for 20 has no row of two mediums and two smalls, so the one that closes the plan
    // for 12 is used.
    QVERIFY(PopularLayoutPlanner::plan(12).last().sizes.isSharedWith(
        PopularLayoutPlanner::mediumPairWithSmallStack.sizes));
}

void PopularLayoutTest::gap_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("gap");
    QTest::newRow("759 px: narrow") << 759.0 << 12.0;
    QTest::newRow("760 px: wide") << 760.0 << 18.0;
    // A width of 0 falls under the 760 limit and so takes the narrow gap.
    QTest::newRow("not laid out") << 0.0 << 12.0;
    QTest::newRow("1868 px") << 1868.0 << 18.0;
}

void PopularLayoutTest::gap()
{
    QFETCH(double, width);
    QFETCH(double, gap);
    QCOMPARE(layout::rowGap(width), gap);
}

void PopularLayoutTest::rowHeight_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");

    // Large rows follow 16:9 within limits: 800 × 9 / 16 = 450 is raised to 520, 1000 gives 562.5,
    // and 1600 gives 900, lowered to 760.
    QTest::newRow("large at 800: raised to 520") << "L" << 800.0 << 520.0;
    QTest::newRow("large at 1000: 562.5") << "L" << 1000.0 << 562.5;
    QTest::newRow("large at 1600: lowered to 760") << "L" << 1600.0 << 760.0;
    QTest::newRow("mediums at 1236: 680") << "MMM" << 1236.0 << 680.0;
    QTest::newRow("mediums at 900: raised to 495") << "MMM" << 900.0 << 495.0;
    // Two gaps of 18 leave 1064, a third of that is 354.67, and 1.7 times this card width is
    // 602.93. At 900 the same sum gives 489.6, below the minimum of 495.
    QTest::newRow("mediums at 1100: 602.93") << "MMM" << 1100.0 << 602.93;
    QTest::newRow("mediums at 1800: lowered to 680") << "MMM" << 1800.0 << 680.0;
    // The height is the same as for three mediums, so it depends on a third of the row's width and
    // not on how many cards the row holds.
    QTest::newRow("one medium: poster height") << "M" << 1100.0 << 602.93;
    QTest::newRow("two mediums: poster height") << "MM" << 1100.0 << 602.93;
    QTest::newRow("medium pair with small stack") << "MMSS" << 1100.0 << 602.93;
    QTest::newRow("medium with small grid") << "MSSSS" << 1100.0 << 602.93;
    QTest::newRow("another composition: 180") << "LM" << 1100.0 << 180.0;
    QTest::newRow("smalls only: 180") << "SS" << 1100.0 << 180.0;
}

void PopularLayoutTest::rowHeight()
{
    QFETCH(QString, row);
    QFETCH(double, width);
    QFETCH(double, height);
    const double measured = layout::rowHeight(rowsOf(row).first(), width);
    QVERIFY2(near(measured, height), qPrintable(QString::number(measured)));
}

void PopularLayoutTest::smallCards()
{
    // In [M, S, S, S, S] at row height 600 and gap 18.
    QCOMPARE(layout::smallCardHeight(600, 18), 291.0);
    // Two small cards and the gap between them fill the row: (495 - 12) / 2 = 241.5.
    QCOMPARE(layout::smallCardHeight(495, 12), 241.5);
}

void PopularLayoutTest::columns_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("items");
    // "first" is the index within the row of the column's first title, and "count" is how many
    // cards are stacked in it.
    QTest::addColumn<QString>("columns"); // "first:count:size" apart by blanks

    QTest::newRow("large") << "L" << 1 << "0:1:L";
    QTest::newRow("three mediums") << "MMM" << 3 << "0:1:M 1:1:M 2:1:M";
    QTest::newRow("medium pair with small stack") << "MMSS" << 4 << "0:1:M 1:1:M 2:2:S";
    QTest::newRow("medium with small grid") << "MSSSS" << 5 << "0:1:M 1:2:S 3:2:S";
    // With a title missing, the smalls are no longer stacked: the third title gets a column of its
    // own.
    QTest::newRow("pair short of items: one card each") << "MMSS" << 3 << "0:1:M 1:1:M 2:1:S";
    QTest::newRow("grid short of items: one card each") << "MSSSS" << 4 << "0:1:M 1:1:S 2:1:S 3:1:S";
    // Titles beyond the row's sizes get no column.
    QTest::newRow("more items than sizes") << "MM" << 5 << "0:1:M 1:1:M";
    QTest::newRow("no items") << "MMM" << 0 << "";
}

void PopularLayoutTest::columns()
{
    QFETCH(QString, row);
    QFETCH(int, items);
    QFETCH(QString, columns);
    QStringList parts;
    for (const layout::RowColumn &column : layout::rowColumns(rowsOf(row).first(), items)) {
        parts.append(QStringLiteral("%1:%2:%3")
                         .arg(column.first)
                         .arg(column.count)
                         .arg(column.size == PopularCardSize::Large        ? QLatin1Char('L')
                                  : column.size == PopularCardSize::Medium ? QLatin1Char('M')
                                                                           : QLatin1Char('S')));
    }
    QCOMPARE(parts.join(QLatin1Char(' ')), columns);
}

void PopularLayoutTest::shelfRows()
{
    const QList<layout::ShelfRow> rows = layout::shelfRows(12);
    QList<int> offsets;
    for (const layout::ShelfRow &row : rows)
        offsets.append(row.offset);
    // Each offset is the number of titles in the rows before it: 1, 1, 3 and 3 add up to 8, so the
    // last row holds titles 8 to 11.
    QCOMPARE(offsets, (QList<int>{0, 1, 2, 5, 8}));
    QCOMPARE(rows.last().row, PopularLayoutPlanner::mediumPairWithSmallStack);
    QVERIFY(layout::shelfRows(0).isEmpty());
    QCOMPARE(layout::shelfRows(1), (QList<layout::ShelfRow>{{0, PopularLayoutPlanner::large}}));
}

void PopularLayoutTest::qmlReadsTheSame()
{
    // Six titles give a large row and then one medium with four smalls. The sizes go out as a
    // variant list and are passed back in below, so the round trip is tested too.
    const QVariantList rows = PopularLayout::shelfRows(6);
    QCOMPARE(rows.size(), 2);
    const QVariantMap second = rows.at(1).toMap();
    QCOMPARE(second.value(QStringLiteral("offset")).toInt(), 1);
    const QVariantList sizes = second.value(QStringLiteral("sizes")).toList();
    QCOMPARE(PopularLayout::rowOf(sizes), PopularLayoutPlanner::mediumWithSmallGrid);
    QCOMPARE(PopularLayout::rowHeight(sizes, 900), 495.0);
    QCOMPARE(PopularLayout::rowGap(900), 18.0);
    const QVariantList columns = PopularLayout::rowColumns(sizes, 5);
    QCOMPARE(columns.size(), 3);
    QCOMPARE(columns.at(1).toMap().value(QStringLiteral("count")).toInt(), 2);
    QCOMPARE(columns.at(1).toMap().value(QStringLiteral("size")).toInt(), int(PopularCardSize::Small));
    // Unknown values are dropped, not read as a size.
    QCOMPARE(PopularLayout::rowOf({0, 7, QStringLiteral("x")}), PopularLayoutPlanner::large);
}

// Runs without a GUI application, which is enough because these tests only compute values and open
// no window.
QTEST_GUILESS_MAIN(PopularLayoutTest)
#include "tst_popular_layout.moc"
