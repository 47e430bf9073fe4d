/*
 * Puts a CachedPosterImage in a window, serves it from a scripted HTTP peer and checks which of
 * placeholder, shimmer and picture it draws. Each test makes its CacheRoot and, where it needs
 * one, the peer with its answers before it loads a Scene, because loading the view starts its
 * lookup. Scene finds the view's parts by object name and boils them down to one word that tests
 * compare or wait for. The view's lookup count and the peer's request count tell whether a change
 * caused new work. Time is real here, so delays are chosen around the shimmer's 900 ms.
 */
#include "ImageCacheFixture.h"

#include "service/image/ImageCacheLookup.h"
#include "service/image/LocalImageCacheService.h"
#include "support/QmlScene.h"
#include "support/ScriptedHttpPeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

// In 8-bit levels the two ends are 32, 36, 46 and 48, 53, 65. Blue spans the most, 19 levels, so
// it shows the shimmer's movement most finely.
const QColor kPlaceholder(QStringLiteral("#20242E"));
const QColor kLighter(QStringLiteral("#303541"));

// The shimmer's colour `t` of the way from the placeholder's to the lighter one.
QColor between(double t)
{
    // Each channel is interpolated by itself: blue is 46 + 0.35 * 19 = 52.65 at 0.35 and 62.15 at
    // 0.85.
    return QColor::fromRgbF(kPlaceholder.redF() + t * (kLighter.redF() - kPlaceholder.redF()),
                            kPlaceholder.greenF() + t * (kLighter.greenF() - kPlaceholder.greenF()),
                            kPlaceholder.blueF() + t * (kLighter.blueF() - kPlaceholder.blueF()));
}

// The default tolerance is one 8-bit level per channel, so rounding does not make two colours
// differ. Alpha is not compared.
bool sameColour(const QColor &a, const QColor &b, double tolerance = 1.0 / 255)
{
    return qAbs(a.redF() - b.redF()) <= tolerance && qAbs(a.greenF() - b.greenF()) <= tolerance
        && qAbs(a.blueF() - b.blueF()) <= tolerance;
}

// One CachedPosterImage (objectName "view") in a window.
class Scene
{
public:
    bool load(const QString &properties)
    {
        // The properties land on a line of their own, so they may be empty or hold several lines.
        const QString document = QStringLiteral(
                                     "CachedPosterImage { objectName: 'view'; width: 120; height: 180\n%1\n}")
                                     .arg(properties);
        // The callback runs while the scene loads. It has to take the shimmer's colour there,
        // because the animation moves it on as soon as frames are drawn, and it starts the clock
        // that sinceCreated() reads from the same moment.
        return m_scene.load(document, QSize(200, 240), false, [this](QQuickItem *view) {
            m_view = view;
            m_created.start();
            if (QQuickItem *s = shimmer())
                m_firstShimmer = s->property("color").value<QColor>();
        });
    }

    QQuickItem *view() const { return m_view; }
    // The shimmer's colour as the view was created, before any frame.
    QColor firstShimmer() const { return m_firstShimmer; }
    qint64 sinceCreated() const { return m_created.elapsed(); }
    ImageCacheLookup *lookup() const
    {
        // Goes through m_view, so this and the other finders need a load() that succeeded. They
        // return null when no child has that name.
        return m_view->findChild<ImageCacheLookup *>(QStringLiteral("lookup"));
    }
    QQuickItem *image() const { return m_view->findChild<QQuickItem *>(QStringLiteral("image")); }
    QQuickItem *shimmer() const { return m_view->findChild<QQuickItem *>(QStringLiteral("shimmer")); }
    QQuickItem *placeholder() const { return m_view->findChild<QQuickItem *>(QStringLiteral("placeholder")); }
    // Where the picture is drawn, in the view's coordinates.
    QRectF imageRect() const
    {
        // Under 'cover' the picture is larger than the view, so the rectangle may start at
        // negative coordinates.
        QQuickItem *i = image();
        return i->mapRectToItem(m_view, QRectF(0, 0, i->width(), i->height()));
    }

    // Which of the three the view draws: "placeholder", "shimmer", "image".
    QString shown() const
    {
        // Every visible part is listed, so two at once give a text such as "shimmer+image" and
        // none gives an empty one. Comparing with a single word therefore also checks that the
        // other two are hidden.
        QStringList drawn;
        if (QQuickItem *p = placeholder(); p && p->isVisible())
            drawn << QStringLiteral("placeholder");
        if (QQuickItem *s = shimmer(); s && s->isVisible())
            drawn << QStringLiteral("shimmer");
        if (QQuickItem *i = image(); i && i->isVisible())
            drawn << QStringLiteral("image");
        return drawn.join(QLatin1Char('+'));
    }
    bool waitShown(const QString &what, int timeoutMs = 10000) const
    {
        // Runs the event loop while it polls, which the lookup, the peer and the animation need to
        // make progress. Returns false on timeout.
        return QTest::qWaitFor([&] { return shown() == what; }, timeoutMs);
    }

private:
    test::QmlScene m_scene;
    QQuickItem *m_view = nullptr; // the scene's root
    QElapsedTimer m_created;
    QColor m_firstShimmer;
};

} // namespace

// Qt Test calls each slot once, or once per row when a slot of the same name ending in _data
// supplies rows.
class CachedPosterImageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placeholderWithoutAddress_data();
    void placeholderWithoutAddress();
    void shimmerRunsOnceThenTheImage();
    void fitChangesNoLookup();
    void failedLookupShowsPlaceholder_data();
    void failedLookupShowsPlaceholder();
    void fileThatDoesNotDecodeIsFetchedAgain();
};

void CachedPosterImageTest::placeholderWithoutAddress_data()
{
    QTest::addColumn<QString>("url");
    // Leaves the property out of the document altogether, unlike the next two rows, which assign
    // it.
    QTest::newRow("not set") << QString();
    QTest::newRow("null") << QStringLiteral("url: null");
    QTest::newRow("empty") << QStringLiteral("url: ''");
}

void CachedPosterImageTest::placeholderWithoutAddress()
{
    QFETCH(QString, url);
    CacheRoot root;
    Scene s;
    QVERIFY(s.load(url + QStringLiteral("\ncacheBucket: 'posters'; placeholderIcon: 'movie'")));
    QCOMPARE(s.shown(), QStringLiteral("placeholder"));
    QCOMPARE(s.placeholder()->property("color").value<QColor>(), kPlaceholder);
    QCOMPARE(s.placeholder()->size(), s.view()->size());
    auto *icon = s.placeholder()->findChild<QQuickItem *>(QStringLiteral("placeholderIcon"));
    QVERIFY(icon);
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->property("name").toString(), QStringLiteral("movie"));
    // The middle of the 120 x 180 view is (60, 90).
    const QPointF iconCentre = icon->mapToItem(s.view(), QPointF(icon->width() / 2, icon->height() / 2));
    QCOMPARE(iconCentre, QPointF(60, 90));
    QCOMPARE(s.lookup()->lookupCount(), 0);
}

void CachedPosterImageTest::shimmerRunsOnceThenTheImage()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    ScriptedAnswer slow;
    // The delay has to outlast the 900 ms shimmer and the 500 ms pause after it, about 1400 ms in
    // all, or the picture would replace the shimmer before its resting colour is checked.
    slow.wait(2500)
        .write(
            ScriptedAnswer::response(200, imageBytes("PNG", QSize(60, 90)), {{"Content-Type", "image/png"}}))
        .close();
    peer.enqueue(slow);

    Scene s;
    QVERIFY(s.load(QStringLiteral("url: '%1'; cacheBucket: 'posters'; placeholderIcon: 'movie'")
                       .arg(peer.url(QStringLiteral("/p.png")))));
    QCOMPARE(s.shown(), QStringLiteral("shimmer"));
    QCOMPARE(s.lookup()->lookupCount(), 1); // one lookup for all the properties set at creation
    QVERIFY2(sameColour(s.firstShimmer(), between(0.35)), qPrintable(s.firstShimmer().name()));

    // It moves gradually and only one way, until it rests at 85 %.
    const auto shimmerColour = [&] { return s.shimmer()->property("color").value<QColor>(); };
    QColor previous = s.firstShimmer();
    bool between40And80 = false;
    // The 2000 ms bound ends the loop if the colour never arrives; the check after the loop then
    // fails instead of hanging.
    while (!sameColour(shimmerColour(), between(0.85)) && s.sinceCreated() < 2000) {
        const QColor now = shimmerColour();
        QVERIFY2(now.blueF() >= previous.blueF(),
                 qPrintable(now.name() + QLatin1Char(' ') + previous.name()));
        // Needs at least one sample strictly inside the band, blue between 53.6 and 61.2, so a
        // colour that jumps from 35 % straight to 85 % fails.
        between40And80 = between40And80
            || (now.blueF() > between(0.40).blueF() && now.blueF() < between(0.80).blueF());
        previous = now;
        QTest::qWait(15);
    }
    QVERIFY(sameColour(shimmerColour(), between(0.85)));
    QVERIFY(between40And80);
    // Within a level of the end from about 78 % of the 900 ms on.
    QVERIFY2(s.sinceCreated() >= 650, qPrintable(QString::number(s.sinceCreated())));
    QTest::qWait(500); // it does not start over
    QCOMPARE(s.shown(), QStringLiteral("shimmer"));
    QVERIFY(sameColour(shimmerColour(), between(0.85)));

    QVERIFY(s.waitShown(QStringLiteral("image")));
    QCOMPARE(s.image()->property("status").toInt(), 1); // Image.Ready
    // The view has to draw the cached file and not load the web address itself.
    QCOMPARE(s.image()->property("source").toUrl(),
             QUrl::fromLocalFile(LocalImageCacheService::_fileFor(peer.url(QStringLiteral("/p.png")),
                                                                  QStringLiteral("posters"))));
}

void CachedPosterImageTest::fitChangesNoLookup()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    // All three requests this test expects are met by this one answer.
    peer.setFallback(imageAnswer(imageBytes("PNG", QSize(50, 50))));
    const QString url = peer.url(QStringLiteral("/p.png"));

    // A square picture in a 120 x 180 box.
    Scene s;
    QVERIFY(s.load(QStringLiteral("url: '%1'; cacheBucket: 'posters'; fit: 'cover'").arg(url)));
    QVERIFY(s.waitShown(QStringLiteral("image")));
    QCOMPARE(s.lookup()->lookupCount(), 1);
    QCOMPARE(peer.requests().size(), 1);
    // Covering scales by the larger ratio, 180 / 50 = 3.6, giving 180 x 180; the 60 extra pixels
    // of width are split, so x is (120 - 180) / 2 = -30.
    QCOMPARE(s.imageRect(), QRectF(-30, 0, 180, 180)); // covers the box, cut at the sides

    // With the file gone, any new lookup or load would fail or fetch it again.
    const QString file = LocalImageCacheService::_fileFor(url, QStringLiteral("posters"));
    QVERIFY(QFile::remove(file));
    s.view()->setProperty("fit", QStringLiteral("contain"));
    // Containing scales by the smaller ratio, 120 / 50 = 2.4, giving 120 x 120 at y = (180 - 120)
    // / 2 = 30.
    QCOMPARE(s.imageRect(), QRectF(0, 30, 120, 120));   // inside the box, centred
    QCOMPARE(s.image()->property("status").toInt(), 1); // Image.Ready, nothing reloaded
    // Assigning the values already in place must not count as a change.
    s.view()->setProperty("url", url);
    s.view()->setProperty("cacheBucket", QStringLiteral("posters"));
    // A lookup started by mistake gets time to show up in the counts and to bring the file back.
    QTest::qWait(200);
    QCOMPARE(s.shown(), QStringLiteral("image"));
    QCOMPARE(s.lookup()->lookupCount(), 1);
    QCOMPARE(peer.requests().size(), 1);
    QVERIFY(!QFile::exists(file));

    // The bucket is part of the cached file's path, so the same address has to be looked up and
    // fetched again.
    s.view()->setProperty("cacheBucket", QStringLiteral("backdrops"));
    QVERIFY(s.waitShown(QStringLiteral("image")));
    QCOMPARE(s.lookup()->lookupCount(), 2);
    QCOMPARE(peer.requests().size(), 2);
    QCOMPARE(s.imageRect(), QRectF(0, 30, 120, 120));

    s.view()->setProperty("url", peer.url(QStringLiteral("/other.png")));
    QVERIFY(s.waitShown(QStringLiteral("image")));
    QCOMPARE(s.lookup()->lookupCount(), 3);
    QCOMPARE(peer.requests().size(), 3);

    // Clearing the address takes effect at once, so this is compared without waiting.
    s.view()->setProperty("url", QString());
    QCOMPARE(s.shown(), QStringLiteral("placeholder"));
}

void CachedPosterImageTest::failedLookupShowsPlaceholder_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    // The body is a real picture, so the status alone is the reason to refuse it. The next row
    // does the same for the content type.
    QTest::newRow("404") << ScriptedAnswer::http(404, imageBytes("PNG"), {{"Content-Type", "image/png"}});
    QTest::newRow("HTML") << imageAnswer(imageBytes("PNG"), "text/html");
    QTest::newRow("bytes that do not decode") << imageAnswer("not a picture");
    QTest::newRow("connection closed") << ScriptedAnswer::closeAfterRequest();
}

void CachedPosterImageTest::failedLookupShowsPlaceholder()
{
    QFETCH(ScriptedAnswer, answer);
    CacheRoot root;
    ScriptedHttpPeer peer;
    peer.enqueue(answer);

    Scene s;
    QVERIFY(s.load(QStringLiteral("url: '%1'; cacheBucket: 'thumbnails'; placeholderIcon: 'tv'")
                       .arg(peer.url(QStringLiteral("/e.jpg")))));
    QVERIFY(s.waitShown(QStringLiteral("placeholder")));
    // A failed download ends as None, the status without a file, and leaves the cache empty.
    QCOMPARE(s.lookup()->status(), ImageCacheLookup::None);
    QCOMPARE(s.placeholder()
                 ->findChild<QQuickItem *>(QStringLiteral("placeholderIcon"))
                 ->property("name")
                 .toString(),
             QStringLiteral("tv"));
    QVERIFY(root.files().isEmpty());
}

void CachedPosterImageTest::fileThatDoesNotDecodeIsFetchedAgain()
{
    // A cached file whose head is sound but whose body is not passes the
    // cache's quick check and fails in the view, which has it fetched again.
    CacheRoot root;
    ScriptedHttpPeer peer;
    const QByteArray good = imageBytes("PNG", QSize(40, 60));
    peer.setFallback(imageAnswer(good));
    const QString url = peer.url(QStringLiteral("/p.png"));
    const QString file = LocalImageCacheService::_fileFor(url, QStringLiteral("posters"));
    // The lost 20 bytes are the PNG's 12-byte closing chunk and 8 bytes before it, so the
    // signature and size at the front stay intact.
    QVERIFY(writeFile(file, good.left(good.size() - 20)));

    Scene s;
    QVERIFY(s.load(QStringLiteral("url: '%1'; cacheBucket: 'posters'").arg(url)));
    QVERIFY(s.waitShown(QStringLiteral("image")));
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(fileBytes(file), good);
    // The first lookup hands out the broken file without a request; the second, after the view
    // failed to decode it, makes the single request.
    QCOMPARE(s.lookup()->lookupCount(), 2);
}

int main(int argc, char **argv)
{
    // Animations follow the wall clock only in the basic render loop here:
    // without vsync (Xvfb) the threaded loop runs them as fast as it draws.
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    // Created after the render loop is chosen, since Qt Quick reads that variable when it first
    // sets up its rendering.
    QGuiApplication app(argc, argv);
    CachedPosterImageTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cachedposterimage.moc"
