// The texts the favorites cards and history tiles write (the kind line, the
// history subtitle, the completion date, the rating, the watched mark) and
// the row scroll's target, as tables.

#include "controller/account/AccountOverlayRules.h"

#include <QTest>

#include <optional>

using namespace telvora;
using namespace telvora::account_overlay;

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once per
// row, where QFETCH reads every column back by name and type. A pair therefore has to agree on
// column names and exact types, and these declarations at global scope make the optionals usable
// as column types. The rows feed small models built afresh each time, or plain values, to the
// functions under test and compare the result, so no state passes from row to row. Rating texts
// are checked twice, as a C++ optional and as the QVariant form.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Leaving out the category gives an item with none at all, which differs from one whose category
// is present but blank; the tables use both. Id and title are fixed because no expected text
// depends on them.
CatalogItemModel itemOf(const QString &type, const std::optional<QString> &category = std::nullopt)
{
    CatalogItemModel item;
    item.id = 1;
    item.contentType = type;
    item.title = QStringLiteral("Titulo");
    item.categoryName = category;
    return item;
}

} // namespace

class TestAccountOverlayRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A category with visible text is the line itself, whatever the type. Otherwise the type picks
    // the word, and a type outside movie, series and live, the empty one included, ends at
    // "Catalogo".
    void kindLine_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::optional<QString>>("category");
        QTest::addColumn<QString>("expected");

        // Streamed values must have exactly the column's type, so optionals are spelled out in
        // full; plain literals work because Qt Test turns them into QString.
        QTest::newRow("category wins") << "movie" << std::optional<QString>(QStringLiteral("Acao")) << "Acao";
        QTest::newRow("movie") << "movie" << std::optional<QString>() << "Filme";
        QTest::newRow("series") << "series" << std::optional<QString>() << "Serie";
        QTest::newRow("live") << "live" << std::optional<QString>() << "TV";
        QTest::newRow("unknown type") << "podcast" << std::optional<QString>() << "Catalogo";
        QTest::newRow("no type") << "" << std::optional<QString>() << "Catalogo";
        // Two spaces are a present value, so checking only that the optional is set would print a
        // blank line here. The text has to be trimmed before it counts as a category.
        QTest::newRow("blank category")
            << "series" << std::optional<QString>(QStringLiteral("  ")) << "Serie";
        QTest::newRow("live with category")
            << "live" << std::optional<QString>(QStringLiteral("Noticias")) << "Noticias";
    }
    void kindLine()
    {
        QFETCH(QString, type);
        QFETCH(std::optional<QString>, category);
        QFETCH(QString, expected);
        // The namespace is needed: inside the class the plain name finds this slot, which hides
        // the function under test. The same holds for the other slots that share a name with their
        // function.
        QCOMPARE(account_overlay::kindLine(itemOf(type, category)), expected);
    }

    // The rows fix an order of choice: a series with season and episode numbers gets the episode
    // form, a series without them its raw title, and everything else the category or the word for
    // its type.
    void historySubtitle_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::optional<QString>>("category");
        QTest::addColumn<std::optional<qint64>>("season");
        QTest::addColumn<std::optional<qint64>>("episode");
        QTest::addColumn<std::optional<QString>>("episodeTitle");
        QTest::addColumn<QString>("expected");

        const std::optional<QString> none;
        const std::optional<QString> drama = QStringLiteral("Drama");
        // Drama is passed as well, to show that the episode form beats the category. Season 1 and
        // episode 5 are padded to two digits, giving T01:E05.
        QTest::newRow("episode") << "series" << drama << std::optional<qint64>(1) << std::optional<qint64>(5)
                                 << std::optional<QString>(QStringLiteral("Piloto")) << "T01:E05 - Piloto";
        // The title is a single space, which counts as missing, so the source's raw title takes
        // its place after the dash.
        QTest::newRow("episode without title")
            << "series" << none << std::optional<qint64>(2) << std::optional<qint64>(10)
            << std::optional<QString>(QStringLiteral(" ")) << "T02:E10 - Serie Crua S02E10";
        // A series entry without numbers is its raw title, not its category.
        QTest::newRow("series extra") << "series" << drama << std::optional<qint64>()
                                      << std::optional<qint64>() << none << "Serie Crua S02E10";
        QTest::newRow("movie with category")
            << "movie" << drama << std::optional<qint64>() << std::optional<qint64>() << none << "Drama";
        QTest::newRow("movie without category")
            << "movie" << none << std::optional<qint64>() << std::optional<qint64>() << none << "Filme";
        // Numbers on a movie's source do not make it an episode.
        QTest::newRow("numbered movie source")
            << "movie" << none << std::optional<qint64>(1) << std::optional<qint64>(1) << none << "Filme";
        QTest::newRow("channel") << "live" << none << std::optional<qint64>() << std::optional<qint64>()
                                 << none << "TV";
    }
    void historySubtitle()
    {
        QFETCH(QString, type);
        QFETCH(std::optional<QString>, category);
        QFETCH(std::optional<qint64>, season);
        QFETCH(std::optional<qint64>, episode);
        QFETCH(std::optional<QString>, episodeTitle);
        QFETCH(QString, expected);

        HistoryEntryModel entry;
        entry.item = itemOf(type, category);
        // Set for every row, the movies and the channel included, so those rows also prove that
        // the raw title does not leak into their subtitles.
        entry.source.rawTitle = QStringLiteral("Serie Crua S02E10");
        entry.source.seasonNumber = season;
        entry.source.episodeNumber = episode;
        entry.source.episodeTitle = episodeTitle;
        QCOMPARE(account_overlay::historySubtitle(entry), expected);
    }

    // Text that parses becomes day/month/year, and text with a zone is expected to give its UTC
    // date. Anything that does not parse in full comes back unchanged, so the tile still shows
    // something.
    void dateLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("blank separator, no zone") << "2024-03-09 21:15:00"
                                                  << "09/03/2024";
        QTest::newRow("T separator, no zone") << "2024-03-09T21:15:00"
                                              << "09/03/2024";
        // Without a zone the written date stands, late evening included.
        QTest::newRow("no zone, just before midnight") << "2024-12-31T23:59:59"
                                                       << "31/12/2024";
        QTest::newRow("minutes only") << "2024-03-09T21:15"
                                      << "09/03/2024";
        QTest::newRow("fraction") << "2024-03-09T21:15:00.123456"
                                  << "09/03/2024";
        QTest::newRow("date only") << "2024-03-09"
                                   << "09/03/2024";
        QTest::newRow("utc") << "2024-03-09T21:15:00Z"
                             << "09/03/2024";
        // 22:30 at three hours behind UTC is 01:30 UTC on the 10th.
        QTest::newRow("negative offset crosses into the next day") << "2024-03-09T22:30:00-03:00"
                                                                   << "10/03/2024";
        // 01:00 at two hours ahead of UTC is 23:00 UTC on the 8th.
        QTest::newRow("positive offset crosses into the day before") << "2024-03-09T01:00:00+02:00"
                                                                     << "08/03/2024";
        QTest::newRow("offset without colon") << "2024-03-09T01:00:00+0200"
                                              << "08/03/2024";
        QTest::newRow("offset in hours") << "2024-03-09T23:00:00-02"
                                         << "10/03/2024";
        // Adding 1 h 30 min to 23:00 gives 00:30 on 1 January, so day, month and year all change.
        QTest::newRow("offset across the year") << "2023-12-31T23:00:00-01:30"
                                                << "01/01/2024";
        QTest::newRow("not a date") << "ontem a noite"
                                    << "ontem a noite";
        // February 2024 ends on the 29th. The date must be refused, not rolled over into March.
        QTest::newRow("no such day") << "2024-02-30 10:00:00"
                                     << "2024-02-30 10:00:00";
        QTest::newRow("no such hour") << "2024-03-09 25:00:00"
                                      << "2024-03-09 25:00:00";
        // A zone only has meaning with a time, so this is not read as the plain date it starts
        // with.
        QTest::newRow("zone without time") << "2024-03-09Z"
                                           << "2024-03-09Z";
        QTest::newRow("trailing text") << "2024-03-09 21:15:00 BRT"
                                       << "2024-03-09 21:15:00 BRT";
        QTest::newRow("day first") << "09/03/2024"
                                   << "09/03/2024";
        QTest::newRow("empty") << ""
                               << "";
    }
    void dateLabel()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(account_overlay::dateLabel(text), expected);
    }

    // One decimal is kept, rounded: 7.46 gives 7.5, and 8 keeps its ".0". Zero is a real rating
    // and prints as "0.0"; only an absent one gives empty text.
    void ratingText_data()
    {
        QTest::addColumn<std::optional<double>>("rating");
        QTest::addColumn<QString>("expected");

        QTest::newRow("none") << std::optional<double>() << "";
        QTest::newRow("whole") << std::optional<double>(8.0) << "8.0";
        QTest::newRow("two decimals") << std::optional<double>(7.46) << "7.5";
        QTest::newRow("zero") << std::optional<double>(0.0) << "0.0";
    }
    void ratingText()
    {
        QFETCH(std::optional<double>, rating);
        QFETCH(QString, expected);
        QCOMPARE(account_overlay::ratingText(rating), expected);
        // As QML hands it over: a number, or undefined for none.
        QCOMPARE(AccountOverlayRules::ratingText(rating ? QVariant(*rating) : QVariant()), expected);
    }

    // The mark needs both the watched flag and a type other than live: a watched channel shows
    // none.
    void watchedBadge_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<bool>("shown");

        QTest::newRow("watched movie") << "movie" << true << true;
        QTest::newRow("watched series") << "series" << true << true;
        QTest::newRow("watched channel") << "live" << true << false;
        QTest::newRow("unwatched movie") << "movie" << false << false;
    }
    void watchedBadge()
    {
        QFETCH(QString, type);
        QFETCH(bool, watched);
        QFETCH(bool, shown);
        CatalogItemModel item = itemOf(type);
        item.isWatched = watched;
        QCOMPARE(account_overlay::showsWatchedBadge(item), shown);
    }

    // The target is the offset plus direction times one viewport, held between 0 and the largest
    // offset. From 2000 forward, 3000 is cut to 2400; from 300 backward, -700 is raised to 0.
    void scrollTarget_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("viewport");
        QTest::addColumn<double>("maxOffset");
        QTest::addColumn<double>("expected");

        QTest::newRow("forward") << 0.0 << 1 << 1000.0 << 2400.0 << 1000.0;
        QTest::newRow("backward") << 1500.0 << -1 << 1000.0 << 2400.0 << 500.0;
        QTest::newRow("stops at the end") << 2000.0 << 1 << 1000.0 << 2400.0 << 2400.0;
        QTest::newRow("stops at the start") << 300.0 << -1 << 1000.0 << 2400.0 << 0.0;
        // A row that fits has a negative largest offset, here -200, and must stay at 0. The upper
        // bound has to be raised to 0 before clamping, since std::clamp is undefined when its
        // upper bound lies below the lower one.
        QTest::newRow("row shorter than its viewport") << 0.0 << 1 << 1000.0 << -200.0 << 0.0;
    }
    void scrollTarget()
    {
        QFETCH(double, offset);
        QFETCH(int, direction);
        QFETCH(double, viewport);
        QFETCH(double, maxOffset);
        QFETCH(double, expected);
        // QCOMPARE allows doubles a tiny relative difference, which shrinks to nothing when the
        // expected value is 0, so the rows that end at the start need an exact zero.
        QCOMPARE(account_overlay::scrollTarget(offset, direction, viewport, maxOffset), expected);
    }
};

// The functions need no window, so a main without a GUI application is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(TestAccountOverlayRules)
#include "tst_account_overlay_rules.moc"
