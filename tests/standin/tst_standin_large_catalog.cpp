// The stand-in's large sample account ("grande", 2,400 movies) through the
// client's own services: the grid pages through thousands of titles in a
// stable order, each with a poster the image routes draw; the home's other
// calls answer for it; and the other accounts keep their catalogs and ids.

#include "StandinSession.h"

#include "service/catalog/CatalogService.h"
#include "service/catalog/FavoriteService.h"
#include "service/catalog/PlaybackService.h"
#include "service/catalog/TrendingService.h"

#include <QImage>
#include <QSet>
#include <QTest>

using namespace telvora;
using namespace telvora::test;
namespace seed = telvora::test::standin_seed;

namespace {

QSet<qint64> idsOf(const QList<CatalogItemModel> &items)
{
    QSet<qint64> out;
    for (const CatalogItemModel &i : items)
        out.insert(i.id);
    return out;
}

// Every page of a filter as the grid asks for them, 48 at a time until a page
// comes back short; the size of each page in `sizes`.
QList<CatalogItemModel> everyPage(const QString &token, CatalogListQuery query, QList<int> *sizes = nullptr)
{
    QList<CatalogItemModel> all;
    for (int page = 0; page < 60; ++page) {
        query.offset = all.size();
        const QList<CatalogItemModel> items = runTask(CatalogService().list(token, query));
        if (sizes)
            sizes->append(int(items.size()));
        all += items;
        if (items.size() < CatalogService::pageSize)
            break;
    }
    return all;
}

} // namespace

class StandinLargeCatalogTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Standin> m_standin;
    QString m_grande; // the large account's only profile

private slots:
    void initTestCase()
    {
        m_standin = std::make_unique<Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        m_grande = profileToken(*m_standin, seed::largeLogin, seed::largePassword, QStringLiteral("Grande"));
        QVERIFY(!m_grande.isEmpty());
    }

    void cleanupTestCase() { m_standin.reset(); }

    void gridPagesThroughThousandsOfMovies()
    {
        QList<int> sizes;
        const QList<CatalogItemModel> all = everyPage(m_grande, {.type = QStringLiteral("movie")}, &sizes);
        QVERIFY2(all.size() >= 2000, qPrintable(QString::number(all.size())));
        QCOMPARE(all.size(), runTask(CatalogService().summary(m_grande)).value(QStringLiteral("movie")));
        QCOMPARE(idsOf(all).size(), all.size());
        for (int k = 0; k + 1 < sizes.size(); ++k)
            QVERIFY2(sizes[k] == CatalogService::pageSize, qPrintable(QStringLiteral("page %1").arg(k + 1)));

        // The default order (best rated first, unrated last) holds across
        // pages, so no title moves from one page to another while scrolling.
        QSet<QString> titles;
        const CatalogItemModel *newest = &all.first();
        for (int k = 0; k < all.size(); ++k) {
            const CatalogItemModel &i = all[k];
            titles.insert(i.title);
            QVERIFY2(i.posterUrl && i.posterUrl->startsWith(m_standin->baseUrl() + QLatin1Char('/')),
                     qPrintable(i.title));
            if (k > 0) {
                const CatalogItemModel &before = all[k - 1];
                QVERIFY2(!before.tmdbRating ? !i.tmdbRating
                                            : (!i.tmdbRating || *before.tmdbRating >= *i.tmdbRating),
                         qPrintable(QStringLiteral("%1 before %2").arg(before.title, i.title)));
            }
            if (i.id > newest->id)
                newest = &i;
        }
        QCOMPARE(titles.size(), all.size());

        // The last title seeded lies far past the shared catalog; its poster
        // is drawn like any other.
        const HttpGet image = httpGet(*newest->posterUrl);
        QCOMPARE(image.status, 200);
        const QImage poster = QImage::fromData(image.body);
        QVERIFY(!poster.isNull());
        QVERIFY(poster.height() > poster.width());
    }

    void homeCallsAnswerForTheLargeCatalog()
    {
        const QMap<QString, qint64> counts = runTask(CatalogService().summary(m_grande));
        QCOMPARE(counts.value(QStringLiteral("movie")), 2400);
        QCOMPARE(counts.value(QStringLiteral("series")), 60);
        QCOMPARE(counts.value(QStringLiteral("live")), 40);
        qint64 categorized = 0;
        for (const CatalogCategoryModel &c :
             runTask(CatalogService().categories(m_grande, QStringLiteral("movie"))))
            categorized += c.total;
        QCOMPARE(categorized, 2400);
        QVERIFY(!runTask(PlaybackService().continueWatching(m_grande)).isEmpty());
        QVERIFY(!runTask(TrendingService().list(m_grande)).isEmpty());

        // A movie of the last run of the catalog (its titles end in 8):
        // search, detail, poster status, favorite and watched all reach it.
        const QList<CatalogItemModel> lastRun = runTask(
            CatalogService().list(m_grande, {.type = QStringLiteral("movie"), .query = QStringLiteral("8")}));
        QCOMPARE(lastRun.size(), CatalogService::pageSize);
        const CatalogItemModel far = lastRun.first();
        QVERIFY2(far.title.endsWith(QLatin1String(" 8")), qPrintable(far.title));
        const CatalogDetailModel d = runTask(CatalogService().detail(m_grande, far.id));
        QCOMPARE(d.item.title, far.title);
        QVERIFY(!d.sources.isEmpty());
        QCOMPARE(runTask(CatalogService().posterStatus(m_grande, {far.id})).value(far.id),
                 far.posterUrl.value_or(QString()));

        QCOMPARE(runTask(FavoriteService().toggle(m_grande, far.id)), !far.isFavorite);
        QCOMPARE(idsOf(runTask(FavoriteService().list(m_grande)).movies).contains(far.id), !far.isFavorite);
        runTask(PlaybackService().setWatched(m_grande, far.id, true, d.sources.first().id));
        QVERIFY(runTask(CatalogService().detail(m_grande, far.id)).item.isWatched);

        // Signing in again finds the catalog as it was: made once, kept.
        const QString again = profileToken(*m_standin, seed::largeLogin, seed::largePassword,
                                           QStringLiteral("Grande"));
        QVERIFY(!again.isEmpty());
        QCOMPARE(runTask(CatalogService().summary(again)), counts);
        QVERIFY(runTask(CatalogService().detail(again, far.id)).item.isWatched);
    }

    // Checked after the large account signed in, so its catalog exists.
    void otherAccountsKeepTheirCatalog_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<qint64>("firstId");
        QTest::newRow("demo, first seeded") << seed::demoLogin << seed::demoPassword << "Ana" << qint64(1);
        QTest::newRow("expirada, seeded last at start")
            << seed::expiredLogin << seed::expiredPassword << "Eva" << qint64(1201);
    }
    void otherAccountsKeepTheirCatalog()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, profile);
        QFETCH(qint64, firstId);
        const QString token = profileToken(*m_standin, login, password, profile);
        QVERIFY(!token.isEmpty());
        const QMap<QString, qint64> counts = runTask(CatalogService().summary(token));
        QCOMPARE(counts.value(QStringLiteral("movie")), 300);
        QCOMPARE(counts.value(QStringLiteral("series")), 60);
        QCOMPARE(counts.value(QStringLiteral("live")), 40);

        // Movies, series and channels keep their id ranges, in that order.
        struct Range {
            QString type;
            qint64 first;
            qint64 count;
        };
        const Range ranges[] = {{QStringLiteral("movie"), firstId, 300},
                                {QStringLiteral("series"), firstId + 300, 60},
                                {QStringLiteral("live"), firstId + 360, 40}};
        for (const Range &r : ranges) {
            QSet<qint64> expected;
            for (qint64 id = r.first; id < r.first + r.count; ++id)
                expected.insert(id);
            QCOMPARE(idsOf(everyPage(token, {.type = r.type})), expected);
        }
    }
};

QTEST_GUILESS_MAIN(StandinLargeCatalogTest)
#include "tst_standin_large_catalog.moc"
