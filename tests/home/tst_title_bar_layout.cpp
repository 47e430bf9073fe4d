// How the home's title bar shares a narrow window: the search field, the
// sort menu, the product's name and the profile's name give way in that
// order, each down to its narrowest, and what they take never exceeds the
// room left beside the fixed part while that room allows their narrowest.

#include "controller/home/TitleBarLayout.h"

#include <QTest>

using namespace telvora;
namespace layout = telvora::title_bar_layout;

class TitleBarLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void homeBar_data();
    void homeBar();
    void profileLabel_data();
    void profileLabel();
};

void TitleBarLayoutTest::homeBar_data()
{
    QTest::addColumn<double>("barWidth");
    QTest::addColumn<double>("profileLabelWidth");
    QTest::addColumn<double>("search");
    QTest::addColumn<double>("sort");
    QTest::addColumn<bool>("showsProductTitle");
    QTest::addColumn<double>("label");

    // A fixed part of 550 and a product's name of 150 throughout.
    // Room 1370: everything at ease, the rest is free space.
    QTest::newRow("wide: all at ease") << 1920.0 << 40.0 << 420.0 << 236.0 << true << 40.0;
    // Room 730 - 150 - 160 = 420: a long name is cut to 160 before the
    // product's name would go.
    QTest::newRow("long name cut at ease") << 1280.0 << 400.0 << 184.0 << 236.0 << true << 160.0;
    // Room 730 - 150 - 40 = 540: search 304.
    QTest::newRow("search narrows first") << 1280.0 << 40.0 << 304.0 << 236.0 << true << 40.0;
    // Room 474 - 150 - 40 = 284: search at 120, sort 164.
    QTest::newRow("then the sort menu") << 1024.0 << 40.0 << 120.0 << 164.0 << true << 40.0;
    // Room 460 - 150 - 40 = 270: both at their usual narrowest, name kept.
    QTest::newRow("both at their narrowest") << 1010.0 << 40.0 << 120.0 << 150.0 << true << 40.0;
    // One pixel less: the product's name goes, and its 150 go back to the
    // sort menu and the search field (room 459 - 40 = 419).
    QTest::newRow("then the product's name") << 1009.0 << 40.0 << 183.0 << 236.0 << false << 40.0;
    // Room 300 with the name gone: the profile's name is cut to 30, below
    // 32, so it goes; search and sort share all 300.
    QTest::newRow("then the profile's name") << 850.0 << 60.0 << 120.0 << 180.0 << false << 0.0;
    // Room 310: 40 of the profile's name is left.
    QTest::newRow("profile's name cut") << 860.0 << 60.0 << 120.0 << 150.0 << false << 40.0;
    // Room 250: search 100, sort 150.
    QTest::newRow("last the search field") << 800.0 << 40.0 << 100.0 << 150.0 << false << 0.0;
    // Room 230: search at its very narrowest 96, sort 134.
    QTest::newRow("and the sort menu") << 780.0 << 40.0 << 96.0 << 134.0 << false << 0.0;
    // Nothing left: both at their very narrowest (the row clips).
    QTest::newRow("no room at all") << 300.0 << 40.0 << 96.0 << 128.0 << false << 0.0;
    QTest::newRow("not laid out") << 0.0 << 0.0 << 96.0 << 128.0 << false << 0.0;
}

void TitleBarLayoutTest::homeBar()
{
    QFETCH(double, barWidth);
    QFETCH(double, profileLabelWidth);
    QFETCH(double, search);
    QFETCH(double, sort);
    QFETCH(bool, showsProductTitle);
    QFETCH(double, label);

    const layout::HomeBarWidths widths = layout::homeBar(barWidth, 550, 150, profileLabelWidth);
    QCOMPARE(widths.search, search);
    QCOMPARE(widths.sort, sort);
    QCOMPARE(widths.showsProductTitle, showsProductTitle);
    QCOMPARE(widths.profileLabel, label);

    // Whenever the narrowest fit, the row fits.
    const double taken = 550 + (showsProductTitle ? 150 : 0) + widths.search + widths.sort
        + widths.profileLabel;
    if (barWidth - 550 >= layout::searchNarrowestWidth + layout::sortNarrowestWidth)
        QVERIFY2(taken <= barWidth, qPrintable(QStringLiteral("takes %1").arg(taken)));
}

void TitleBarLayoutTest::profileLabel_data()
{
    QTest::addColumn<double>("room");
    QTest::addColumn<double>("labelWidth");
    QTest::addColumn<double>("width");

    QTest::newRow("fits") << 200.0 << 80.0 << 80.0;
    QTest::newRow("long, cut to its widest") << 400.0 << 300.0 << 160.0;
    QTest::newRow("cut") << 50.0 << 80.0 << 50.0;
    QTest::newRow("cut to the least shown") << 32.0 << 80.0 << 32.0;
    QTest::newRow("too short to show") << 31.0 << 80.0 << 0.0;
    QTest::newRow("a short name fits where a cut one would not") << 20.0 << 20.0 << 20.0;
    QTest::newRow("no room") << -10.0 << 80.0 << 0.0;
    QTest::newRow("empty name") << 100.0 << 0.0 << 0.0;
}

void TitleBarLayoutTest::profileLabel()
{
    QFETCH(double, room);
    QFETCH(double, labelWidth);
    QFETCH(double, width);
    QCOMPARE(layout::profileLabel(room, labelWidth), width);
}

QTEST_APPLESS_MAIN(TitleBarLayoutTest)
#include "tst_title_bar_layout.moc"
