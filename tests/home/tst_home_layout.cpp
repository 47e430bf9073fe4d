// The home page's measures: the grid's columns and tiles, the skeleton's
// cards, the banner's height, where the page loads more, when the category
// header pins, where the scroll to the filters and a new order leave the
// page, and the room the page keeps below a short grid.

#include "controller/home/HomeLayout.h"

#include <QTest>

#include <cmath>
#include <optional>

using namespace telvora;
namespace layout = telvora::home_layout;

// The optional is a column type in the tables of headerPinned, filtersScrollTarget and
// sortScrollTarget, and Qt Test holds column values by their metatype. The macro has to stand at
// global scope, outside any namespace.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// The tables round their sizes to two decimals, so a right result may differ by up to 0.005: 10 /
// 0.68 is 14.7059 against the 14.71 written below.
constexpr double tolerance = 0.01;

bool near(double actual, double expected)
{
    return std::abs(actual - expected) < tolerance;
}

// Typed as the optional itself: a bare std::nullopt streamed into a row would be a std::nullopt_t
// and not match the column's type.
const std::optional<double> unknown = std::nullopt;

} // namespace

// Slots pair up by name: Qt Test calls the _data slot, then runs its partner once per row, and
// QFETCH looks columns up by variable name. Column names, types and the order of values in a row
// have to change together. Where a test asks both the free function and its HomeLayout
// counterpart, the QML side cannot drift from the tested arithmetic.
class HomeLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gridGeometry_data();
    void gridGeometry();
    void skeletonCards_data();
    void skeletonCards();
    void bannerHeight_data();
    void bannerHeight();
    void loadMore_data();
    void loadMore();
    void headerPinned_data();
    void headerPinned();
    void filtersScrollTarget_data();
    void filtersScrollTarget();
    void gridRows_data();
    void gridRows();
    void bottomRoom_data();
    void bottomRoom();
    void sortScrollTarget_data();
    void sortScrollTarget();
};

void HomeLayoutTest::gridGeometry_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("tileWidth");
    QTest::addColumn<double>("tileHeight");

    // Columns: a tile of up to 190 and 18 after it per 208 started; the
    // tiles share what the gaps leave; height = width / 0.68.
    QTest::newRow("not laid out") << 0.0 << 1 << 0.0 << 0.0;
    QTest::newRow("tiny") << 10.0 << 1 << 10.0 << 14.71;
    QTest::newRow("one step exactly") << 208.0 << 1 << 208.0 << 305.88;
    // One more pixel starts a second step: two columns with one gap leave (209 - 18) / 2 = 95.5 a
    // tile, so tiles shrink sharply at each such edge.
    QTest::newRow("just past one step") << 209.0 << 2 << 95.5 << 140.44;
    QTest::newRow("two steps exactly") << 416.0 << 2 << 199.0 << 292.65;
    QTest::newRow("952") << 952.0 << 5 << 176.0 << 258.82;
    QTest::newRow("five steps exactly") << 1040.0 << 5 << 193.6 << 284.71;
    // 1232 / 208 is 5.92, rounded up to 6 columns; five gaps take 90, so each tile gets (1232 -
    // 90) / 6 = 190.33.
    QTest::newRow("1280 window") << 1232.0 << 6 << 190.33 << 279.90;
    QTest::newRow("1920 window") << 1872.0 << 9 << 192.0 << 282.35;
}

void HomeLayoutTest::gridGeometry()
{
    QFETCH(double, width);
    QFETCH(int, columns);
    QFETCH(double, tileWidth);
    QFETCH(double, tileHeight);

    const layout::GridGeometry grid = layout::gridGeometry(width);
    QCOMPARE(grid.columns, columns);
    QVERIFY2(near(grid.tileWidth, tileWidth), qPrintable(QString::number(grid.tileWidth)));
    QVERIFY2(near(grid.tileHeight, tileHeight), qPrintable(QString::number(grid.tileHeight)));
    // What the QML reads is the same.
    QCOMPARE(HomeLayout::gridColumns(width), columns);
    // Compared with the computed geometry and not with the table's rounded numbers, so no
    // tolerance is needed.
    QCOMPARE(HomeLayout::tileWidth(width), grid.tileWidth);
    QCOMPARE(HomeLayout::tileHeight(width), grid.tileHeight);
}

void HomeLayoutTest::skeletonCards_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("cards");
    QTest::addColumn<QList<int>>("rows");

    // Three rows of floor((width + 18) / 208) cards (1..12 a row), laid out
    // by the grid's own columns.
    QTest::newRow("not laid out") << 0.0 << 3 << QList<int>{1, 1, 1};
    QTest::newRow("narrower than a tile") << 189.0 << 3 << QList<int>{1, 1, 1};
    QTest::newRow("one tile") << 190.0 << 3 << QList<int>{1, 1, 1};
    // Two whole tiles need 2 * 190 + 18 = 398. At 397 the count is still floor(415 / 208) = 1 a
    // row, three cards in all, but the grid already has two columns, so they fall as 2 and 1.
    QTest::newRow("short of two tiles") << 397.0 << 3 << QList<int>{2, 1};
    QTest::newRow("two tiles") << 398.0 << 6 << QList<int>{2, 2, 2};
    // floor(970 / 208) = 4 gives 12 cards, while the grid rounds up to five columns and leaves two
    // cards in the last row.
    QTest::newRow("952") << 952.0 << 12 << QList<int>{5, 5, 2};
    QTest::newRow("1280 window") << 1232.0 << 18 << QList<int>{6, 6, 6};
    QTest::newRow("1920 window") << 1872.0 << 27 << QList<int>{9, 9, 9};
    QTest::newRow("twelve tiles") << 2478.0 << 36 << QList<int>{12, 12, 12};
    // floor(4018 / 208) = 19 is capped at 12, so the count stays at 36 although the grid goes on
    // to 20 columns.
    QTest::newRow("wider than twelve") << 4000.0 << 36 << QList<int>{20, 16};
}

void HomeLayoutTest::skeletonCards()
{
    QFETCH(double, width);
    QFETCH(int, cards);
    QFETCH(QList<int>, rows);

    QCOMPARE(layout::skeletonCardCount(width), cards);
    QCOMPARE(HomeLayout::skeletonCardCount(width), cards);
    const int columns = layout::gridGeometry(width).columns;
    QList<int> laidOut;
    // Deals the cards out as the grid would: full rows of its column count, then whatever is left
    // in a last, shorter row.
    for (int left = cards; left > 0; left -= columns)
        laidOut.append(std::min(left, columns));
    QCOMPARE(laidOut, rows);
}

void HomeLayoutTest::bannerHeight_data()
{
    QTest::addColumn<double>("pageHeight");
    QTest::addColumn<double>("banner");

    // The banner takes 0.86 of the page's height, held between 576 and 816. A height of 0
    // therefore still gives the floor, not an empty banner.
    QTest::newRow("not laid out") << 0.0 << 576.0;
    QTest::newRow("600") << 600.0 << 576.0;
    // 670 * 0.86 = 576.2, barely above the floor, so this row fails if the clamp or the factor
    // moves slightly.
    QTest::newRow("where the floor ends") << 670.0 << 576.2;
    QTest::newRow("800") << 800.0 << 688.0;
    QTest::newRow("900") << 900.0 << 774.0;
    // 948 * 0.86 = 815.28 is still under the ceiling, which takes over before 949.
    QTest::newRow("where the ceiling starts") << 948.0 << 815.28;
    QTest::newRow("1000") << 1000.0 << 816.0;
    QTest::newRow("2160") << 2160.0 << 816.0;
}

void HomeLayoutTest::bannerHeight()
{
    QFETCH(double, pageHeight);
    QFETCH(double, banner);
    QVERIFY2(near(layout::bannerHeight(pageHeight), banner),
             qPrintable(QString::number(layout::bannerHeight(pageHeight))));
    QCOMPARE(HomeLayout::bannerHeight(pageHeight), layout::bannerHeight(pageHeight));
}

void HomeLayoutTest::loadMore_data()
{
    QTest::addColumn<double>("maxExtent");
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("loads");

    QTest::newRow("at the top of a long page") << 5000.0 << 0.0 << false;
    // The limit is strict: 5000 - 4360 = 640 left does not load yet, one pixel less does.
    QTest::newRow("640 from the end") << 5000.0 << 4360.0 << false;
    QTest::newRow("639 from the end") << 5000.0 << 4361.0 << true;
    QTest::newRow("at the end") << 5000.0 << 5000.0 << true;
    QTest::newRow("a page shorter than 640") << 300.0 << 0.0 << true;
    // Nothing left to scroll counts as being near the end, so a page too short to scroll can still
    // ask for more.
    QTest::newRow("nothing to scroll") << 0.0 << 0.0 << true;
}

void HomeLayoutTest::loadMore()
{
    QFETCH(double, maxExtent);
    QFETCH(double, offset);
    QFETCH(bool, loads);
    QCOMPARE(layout::shouldLoadMore(maxExtent, offset), loads);
}

void HomeLayoutTest::headerPinned_data()
{
    QTest::addColumn<bool>("hasContent");
    QTest::addColumn<std::optional<double>>("headerOffset");
    QTest::addColumn<double>("scroll");
    QTest::addColumn<bool>("pinned");

    // The header's top meets the 70 px title bar's lower edge at offset - 70.
    QTest::newRow("short of the title bar") << true << std::optional(700.0) << 629.0 << false;
    // The limit is inclusive: 700 - 70 = 630 already pins.
    QTest::newRow("at the title bar") << true << std::optional(700.0) << 630.0 << true;
    QTest::newRow("far past it") << true << std::optional(700.0) << 4000.0 << true;
    QTest::newRow("header at the page's top") << true << std::optional(0.0) << 0.0 << true;
    // Without a measured offset there is nothing to compare the scroll with, so the header stays
    // unpinned however far the page has gone.
    QTest::newRow("header not measured") << true << unknown << 4000.0 << false;
    QTest::newRow("nothing to show") << false << std::optional(700.0) << 4000.0 << false;
}

void HomeLayoutTest::headerPinned()
{
    QFETCH(bool, hasContent);
    QFETCH(std::optional<double>, headerOffset);
    QFETCH(double, scroll);
    QFETCH(bool, pinned);
    QCOMPARE(layout::headerPinned(hasContent, headerOffset, scroll), pinned);
}

void HomeLayoutTest::filtersScrollTarget_data()
{
    QTest::addColumn<std::optional<double>>("measured");
    QTest::addColumn<std::optional<double>>("last");
    QTest::addColumn<double>("banner");
    QTest::addColumn<double>("maxExtent");
    QTest::addColumn<double>("target");

    QTest::newRow("measured") << std::optional(700.0) << std::optional(500.0) << 688.0 << 5000.0 << 630.0;
    // The last known offset stands in for a missing measurement: 500 - 70 = 430. When both are
    // present, as in the row above, the fresh one wins.
    QTest::newRow("last measured") << unknown << std::optional(500.0) << 688.0 << 5000.0 << 430.0;
    // With no offset at all the target comes from the banner's height less 140: 688 - 140 = 548.
    QTest::newRow("from the banner") << unknown << unknown << 688.0 << 5000.0 << 548.0;
    // 700 - 70 = 630 lies past the end, so the target is cut to the extent of 300; the next row
    // cuts 30 - 70 = -40 to 0.
    QTest::newRow("beyond the page's end") << std::optional(700.0) << unknown << 688.0 << 300.0 << 300.0;
    QTest::newRow("above the page's top") << std::optional(30.0) << unknown << 688.0 << 5000.0 << 0.0;
    QTest::newRow("nothing to scroll") << unknown << unknown << 576.0 << 0.0 << 0.0;
}

void HomeLayoutTest::filtersScrollTarget()
{
    QFETCH(std::optional<double>, measured);
    QFETCH(std::optional<double>, last);
    QFETCH(double, banner);
    QFETCH(double, maxExtent);
    QFETCH(double, target);
    QCOMPARE(layout::filtersScrollTarget(measured, last, banner, maxExtent), target);
}

void HomeLayoutTest::gridRows_data()
{
    QTest::addColumn<int>("cells");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("rows");

    // Six columns in a 1280 window.
    QTest::newRow("no cells") << 0 << 1232.0 << 0;
    QTest::newRow("one title and the tile") << 2 << 1232.0 << 1;
    QTest::newRow("a full row") << 6 << 1232.0 << 1;
    QTest::newRow("one past a row") << 7 << 1232.0 << 2;
    // 49 / 6 is 8.17, rounded up to 9: a row begun counts as a whole one.
    QTest::newRow("a page and the tile") << 49 << 1232.0 << 9;
    // A width of 100 is under one step, so there is one column and each cell is a row.
    QTest::newRow("one column") << 3 << 100.0 << 3;
}

void HomeLayoutTest::gridRows()
{
    QFETCH(int, cells);
    QFETCH(double, width);
    QFETCH(int, rows);
    QCOMPARE(layout::gridRows(cells, width), rows);
    QCOMPARE(HomeLayout::gridRows(cells, width), rows);
}

void HomeLayoutTest::bottomRoom_data()
{
    QTest::addColumn<double>("pageHeight");
    QTest::addColumn<double>("belowHeader");
    QTest::addColumn<double>("room");

    // The header's top at the title bar's foot: 720 - 70 = 650 to fill.
    QTest::newRow("a long grid") << 720.0 << 5000.0 << 0.0;
    QTest::newRow("fills the page exactly") << 720.0 << 650.0 << 0.0;
    QTest::newRow("one row short") << 720.0 << 450.0 << 200.0;
    QTest::newRow("the header alone") << 720.0 << 112.0 << 538.0;
    // 0 - 70 - 0 is negative, and the room never goes below 0.
    QTest::newRow("not laid out") << 0.0 << 0.0 << 0.0;
    QTest::newRow("a tall window") << 1080.0 << 450.0 << 560.0;
}

void HomeLayoutTest::bottomRoom()
{
    QFETCH(double, pageHeight);
    QFETCH(double, belowHeader);
    QFETCH(double, room);
    QCOMPARE(layout::bottomRoom(pageHeight, belowHeader), room);
    QCOMPARE(HomeLayout::bottomRoom(pageHeight, belowHeader), room);
    // With the room the header reaches the title bar: the page then scrolls
    // at least to the header's offset less the title bar.
    const double headerOffset = 900;
    if (pageHeight > layout::titleBarHeight) {
        // The greatest scroll is the content's height less the page's. For the 450 row: 900 + 450
        // + 200 - 720 = 830, exactly the 900 - 70 the header needs.
        const double maxExtent = headerOffset + belowHeader + room - pageHeight;
        QVERIFY(maxExtent >= headerOffset - layout::titleBarHeight);
    }
}

void HomeLayoutTest::sortScrollTarget_data()
{
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<std::optional<double>>("headerOffset");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("maxExtent");
    QTest::addColumn<double>("target");

    QTest::newRow("at the top") << false << std::optional(700.0) << 0.0 << 5000.0 << 0.0;
    QTest::newRow("short of the title bar") << false << std::optional(700.0) << 400.0 << 5000.0 << 400.0;
    // A pinned header goes back to where it just pins, 700 - 70 = 630, so the new order is seen
    // from its first row.
    QTest::newRow("pinned deep in the grid") << true << std::optional(700.0) << 4000.0 << 5000.0 << 630.0;
    QTest::newRow("pinned just now") << true << std::optional(700.0) << 630.0 << 5000.0 << 630.0;
    // Pinned but unmeasured, there is no place to return to, so the page stays where it is.
    QTest::newRow("header not measured") << true << unknown << 4000.0 << 5000.0 << 4000.0;
    // Unpinned, the offset of 400 would be kept, but the page now ends at 300 and the target is
    // held to that.
    QTest::newRow("past a shorter page") << false << std::optional(700.0) << 400.0 << 300.0 << 300.0;
}

void HomeLayoutTest::sortScrollTarget()
{
    QFETCH(bool, pinned);
    QFETCH(std::optional<double>, headerOffset);
    QFETCH(double, offset);
    QFETCH(double, maxExtent);
    QFETCH(double, target);
    QCOMPARE(layout::sortScrollTarget(pinned, headerOffset, offset, maxExtent), target);
}

// The measures are plain arithmetic, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(HomeLayoutTest)
#include "tst_home_layout.moc"
