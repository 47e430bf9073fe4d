/*
 * Checks the demo backdrop's logic without any window: the seven-second rotation through the
 * featured items, the width rule of the poster cards, the catalogue's contents and the image
 * addresses built from the configuration. The rotation tests put a fake clock in place before they
 * make a controller, then move time by hand, so a period's end can be hit to the millisecond. The
 * configuration is shared by the whole process, so init() saves it and cleanup() puts it back
 * around each test and data row.
 */
#include "core/AppConfig.h"
#include "demo/DemoBackdropController.h"
#include "demo/DemoCatalog.h"
#include "support/FakeClock.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace telvora;

class TestDemoBackdrop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void featuredRotatesEverySevenSeconds();
    void appearingAgainRestartsThePeriod();
    void stoppedBackdropDoesNotRotate();
    void ticksWhileNotShownChangeNothing();
    void eachBackdropStartsAtTheFirstItem();
    void cardWidth_data();
    void cardWidth();
    void catalogueContents();
    void imageAddressesFollowTheConfiguredHost_data();
    void imageAddressesFollowTheConfiguredHost();

private:
    AppConfig m_saved;
};

void TestDemoBackdrop::init()
{
    m_saved = AppConfig::current();
}

void TestDemoBackdrop::cleanup()
{
    AppConfig::setCurrent(m_saved);
}

void TestDemoBackdrop::featuredRotatesEverySevenSeconds()
{
    test::FakeClock clock;
    DemoBackdropController backdrop;
    // Called by hand, as no QML engine creates this controller; it starts the rotation as start()
    // does in the other tests.
    backdrop.componentComplete(); // appears
    QVERIFY(backdrop.isRunning());
    QCOMPARE(backdrop.currentIndex(), 0);
    QCOMPARE(backdrop.currentItem().title, QStringLiteral("The Boys"));

    clock.advance(6999);
    QCOMPARE(backdrop.currentIndex(), 0);
    clock.advance(1);
    QCOMPARE(backdrop.currentIndex(), 1);
    QCOMPARE(backdrop.currentItem().title, QStringLiteral("Duna: Parte Dois"));

    // From index 1 these are indexes 2, 3, 4 and then 0 again: five items at 7 s each.
    const QStringList expected{"Fallout", "Divertida Mente 2", "Oppenheimer", "The Boys"};
    for (const QString &title : expected) {
        clock.advance(7000);
        QCOMPARE(backdrop.currentItem().title, title);
    }
    // 35 s in: the first item again.
    QCOMPARE(backdrop.currentIndex(), 0);
}

void TestDemoBackdrop::appearingAgainRestartsThePeriod()
{
    test::FakeClock clock;
    DemoBackdropController backdrop;
    backdrop.start();
    clock.advance(5000);
    backdrop.start(); // the old period is cancelled
    QCOMPARE(clock.activeTimers(), 1);
    // Now 10 s after the first start and 5 s after the second: the old period would have ended at
    // 7 s, the new one ends at 12 s.
    clock.advance(5000);
    QCOMPARE(backdrop.currentIndex(), 0);
    clock.advance(2000);
    QCOMPARE(backdrop.currentIndex(), 1);
}

void TestDemoBackdrop::stoppedBackdropDoesNotRotate()
{
    test::FakeClock clock;
    DemoBackdropController backdrop;
    backdrop.start();
    clock.advance(7000);
    QCOMPARE(backdrop.currentIndex(), 1);
    backdrop.stop();
    QVERIFY(!backdrop.isRunning());
    // The timer itself must be gone, not just its effect; a running one would still be counted
    // here.
    QCOMPARE(clock.activeTimers(), 0);
    clock.advance(70000);
    QCOMPARE(backdrop.currentIndex(), 1);

    // A backdrop that goes away takes its timer with it.
    {
        DemoBackdropController gone;
        gone.start();
        QCOMPARE(clock.activeTimers(), 1);
    }
    QCOMPARE(clock.activeTimers(), 0);
}

void TestDemoBackdrop::ticksWhileNotShownChangeNothing()
{
    test::FakeClock clock;
    DemoBackdropController backdrop;
    backdrop.start();
    QSignalSpy changed(&backdrop, &DemoBackdropController::currentIndexChanged);
    backdrop.setShown(false);
    // Three periods pass while hidden. Their ticks are dropped, not saved up, which is why the
    // count at the end is 1 and not 4.
    clock.advance(21000);
    QCOMPARE(backdrop.currentIndex(), 0);
    QCOMPARE(changed.count(), 0);
    // The period keeps running: shown again, the next tick rotates.
    QVERIFY(backdrop.isRunning());
    // The backdrop is shown 3 s into the fourth period, and the remaining 4 s bring the tick at 28
    // s: showing it does not start a new period.
    clock.advance(3000);
    backdrop.setShown(true);
    QCOMPARE(backdrop.currentIndex(), 0);
    clock.advance(4000);
    QCOMPARE(backdrop.currentIndex(), 1);
    QCOMPARE(changed.count(), 1);
}

void TestDemoBackdrop::eachBackdropStartsAtTheFirstItem()
{
    test::FakeClock clock;
    DemoBackdropController first;
    first.start();
    clock.advance(14000);
    QCOMPARE(first.currentIndex(), 2);
    DemoBackdropController second;
    second.start();
    // Both run on the same clock, but the index belongs to the controller, so the second starts at
    // 0 while the first stands at 2.
    QCOMPARE(second.currentIndex(), 0);
    clock.advance(7000);
    QCOMPARE(first.currentIndex(), 3);
    QCOMPARE(second.currentIndex(), 1);
}

// The rule under test is (available - 173.12) / 11.82, held between 138 and 156. The 173.12 is the
// gaps, 10.82 * 16. The limits follow from it: 11.82 * 138 + 173.12 = 1804.28 and 11.82 * 156 +
// 173.12 = 2017.04. For 2000 px it gives 1826.88 / 11.82, about 154.56, and for 1280 px about
// 93.6, which is raised to 138.
void TestDemoBackdrop::cardWidth_data()
{
    QTest::addColumn<double>("available");
    QTest::addColumn<double>("expected");

    QTest::newRow("800 px window: the minimum") << 800.0 << 138.0;
    QTest::newRow("1280 px window: (1280 - 173.12) / 11.82 is below the minimum") << 1280.0 << 138.0;
    QTest::newRow("lower end of the range") << 1804.28 << 138.0;
    QTest::newRow("1920 px") << 1920.0 << (1920.0 - 173.12) / 11.82;
    QTest::newRow("2000 px: 154.6") << 2000.0 << (2000.0 - 173.12) / 11.82;
    QTest::newRow("upper end of the range") << 2017.04 << 156.0;
    QTest::newRow("2560 px: the maximum") << 2560.0 << 156.0;
    QTest::newRow("no width") << 0.0 << 138.0;
}

void TestDemoBackdrop::cardWidth()
{
    QFETCH(double, available);
    QFETCH(double, expected);
    const double width = DemoBackdropController::posterCardWidth(available);
    // A tolerance, because widths such as 1804.28 have no exact binary form and may miss the limit
    // by a rounding error.
    QVERIFY2(qAbs(width - expected) < 1e-9, qPrintable(QString::number(width, 'f', 4)));
    if (QByteArray(QTest::currentDataTag()).startsWith("2000"))
        QCOMPARE(QString::number(width, 'f', 1), QStringLiteral("154.6"));
    // Inside the range, 11.82 cards and their 16 px gaps fill the width.
    if (available > 1804.28 && available < 2017.04)
        QVERIFY(qAbs(11.82 * width + 10.82 * 16 - available) < 1e-6);
}

void TestDemoBackdrop::catalogueContents()
{
    const DemoCatalog catalog = DemoCatalog::build(QStringLiteral("https://image.tmdb.org/t/p"));

    struct Featured {
        const char *title, *type;
        int year;
        double rating;
        const char *kicker, *tagline;
    };
    const Featured featured[] = {
        {"The Boys", "Serie", 2019, 8.5, "Series populares", "Series em alta para abrir a noite."},
        {"Duna: Parte Dois", "Filme", 2024, 8.2, "Filmes em destaque", "Grandes mundos, grandes telas."},
        {"Fallout", "Serie", 2024, 8.3, "Lancamentos", "Novas historias para descobrir."},
        {"Divertida Mente 2", "Filme", 2024, 7.6, "Filmes em destaque", "Para assistir junto, no seu tempo."},
        {"Oppenheimer", "Filme", 2023, 8.1, "Filmes em destaque", "Cinema com peso de evento."},
    };
    // Comes before the loop because a failed QCOMPARE leaves the function, so the loop does not
    // index past a shorter list.
    QCOMPARE(catalog.featured.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const DemoMediaItem &item = catalog.featured[i];
        QCOMPARE(item.title, QString::fromUtf8(featured[i].title));
        QCOMPARE(item.typeLabel, QString::fromUtf8(featured[i].type));
        QCOMPARE(item.year, featured[i].year);
        QCOMPARE(item.rating, featured[i].rating);
        QCOMPARE(item.kicker, QString::fromUtf8(featured[i].kicker));
        QCOMPARE(item.tagline, QString::fromUtf8(featured[i].tagline));
    }
    QCOMPARE(catalog.featured[0].ratingText(), QStringLiteral("8.5"));

    QCOMPARE(catalog.rows.size(), 3);
    QCOMPARE(catalog.rows[0].title, QStringLiteral("Filmes em destaque"));
    QCOMPARE(catalog.rows[1].title, QStringLiteral("Lancamentos"));
    QCOMPARE(catalog.rows[2].title, QStringLiteral("Series populares"));
    const QList<DemoMediaItem> strip = catalog.stripItems();
    QCOMPARE(strip.size(), 14);
    QStringList titles;
    for (const DemoMediaItem &item : strip) {
        titles << item.title;
        // Titles such as Fallout are featured too, but the strip's copies carry no tagline.
        QVERIFY2(!item.hasTagline(), qPrintable(item.title));
    }
    QCOMPARE(
        titles,
        (QStringList{"Duna: Parte Dois", "Oppenheimer", "Divertida Mente 2", "Furiosa", "Godzilla Minus One",
                     "Challengers", "Fallout", "X-Men 97", "Planeta dos Macacos: O Reinado", "Shogun",
                     "The Boys", "The Last of Us", "House of the Dragon", "Ruptura"}));
    const DemoMediaItem &shogun = strip[9];
    QCOMPARE(shogun.typeLabel, QStringLiteral("Serie"));
    QCOMPARE(shogun.year, 2024);
    QCOMPARE(shogun.ratingText(), QStringLiteral("8.6"));
    QCOMPARE(shogun.kicker, QStringLiteral("Drama"));
    QCOMPARE(strip[3].ratingText(), QStringLiteral("7.5"));
    QCOMPARE(strip[3].kicker, QStringLiteral("Acao"));
}

void TestDemoBackdrop::imageAddressesFollowTheConfiguredHost_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expectedBase");
    QTest::newRow("TMDB") << "https://image.tmdb.org/t/p"
                          << "https://image.tmdb.org/t/p";
    QTest::newRow("stand-in") << "http://127.0.0.1:18480/t/p"
                              << "http://127.0.0.1:18480/t/p";
    // The base may end in a slash; the addresses must still have a single one before w500 and
    // original.
    QTest::newRow("trailing slash") << "http://127.0.0.1:18480/t/p/"
                                    << "http://127.0.0.1:18480/t/p";
}

void TestDemoBackdrop::imageAddressesFollowTheConfiguredHost()
{
    QFETCH(QString, base);
    QFETCH(QString, expectedBase);
    // Set before the backdrop is made, so that its catalogue is built with this address.
    AppConfig config = AppConfig::current();
    config.demoImageBaseUrl = base;
    AppConfig::setCurrent(config);

    DemoBackdropController backdrop;
    const DemoCatalog &catalog = backdrop.catalog();
    QHash<QString, QPair<QString, QString>> byTitle;
    QSet<QString> posters;
    // A failed check returns from the lambda alone: the test is marked as failed, but the loops go
    // on to the next item.
    auto check = [&](const DemoMediaItem &item) {
        QVERIFY(item.posterUrl.startsWith(expectedBase + QStringLiteral("/w500/")));
        QVERIFY(item.backdropUrl.startsWith(expectedBase + QStringLiteral("/original/")));
        QVERIFY(item.posterUrl.endsWith(QStringLiteral(".jpg")));
        const auto pair = qMakePair(item.posterUrl, item.backdropUrl);
        if (byTitle.contains(item.title))
            QCOMPARE(byTitle.value(item.title), pair); // same title, same addresses
        byTitle.insert(item.title, pair);
    };
    for (const DemoMediaItem &item : catalog.featured)
        check(item);
    for (const DemoMediaItem &item : catalog.stripItems())
        check(item);
    // Different titles have different images.
    for (const auto &pair : std::as_const(byTitle))
        posters.insert(pair.first);
    // The set drops equal addresses, so two titles sharing a poster would make it smaller than the
    // map.
    QCOMPARE(posters.size(), byTitle.size());
    // Five featured and 14 strip items are 19, but the five featured titles all recur in the
    // strip, which leaves 14.
    QCOMPARE(byTitle.size(), 14);
}

QTEST_GUILESS_MAIN(TestDemoBackdrop)
#include "tst_demobackdrop.moc"
