/*
 * Checks how an image lookup turns an address and a bucket into a picture source, using a scripted
 * HTTP peer on the other end. Setting the address starts a lookup at once; the tests then run the
 * event loop until the status leaves Loading and compare status, source, lookup count and the
 * number of requests the peer received. That request count is what tells a cache hit from a new
 * download. The later tests cover the in-memory mode, where pictures are held under an id instead
 * of being written to disk, and the limit on held pictures that are no longer in use.
 */
#include "ImageCacheFixture.h"

#include "service/image/HeldPictures.h"
#include "service/image/ImageCacheLookup.h"
#include "service/image/LocalImageCacheService.h"
#include "support/FakeClock.h"
#include "support/ScriptedHttpPeer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// Runs the event loop until the status leaves Loading, and returns false on timeout. Both Ready
// and None count as settled, so callers compare the status afterwards.
bool settled(const ImageCacheLookup &lookup, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return lookup.status() != ImageCacheLookup::Loading; }, timeoutMs);
}

// Asks the service itself for the path, so the expected source follows its file naming instead of
// repeating it here.
QUrl fileUrl(const QString &url, const QString &bucket)
{
    return QUrl::fromLocalFile(LocalImageCacheService::_fileFor(url, bucket));
}

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data supplies the
// rows for the slot it is named after. Where a test has a CacheRoot, it is declared first so that
// it outlives the lookup and the peer, as locals are destroyed in reverse order.
class ImageCacheLookupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newLookupOnlyWhenAddressOrBucketChanges();
    void noAddressIsNoneAtOnce();
    void failuresEndInNone();
    void lateAnswerOfAnEarlierAddressIsDropped();
    void undecodableFileIsFetchedOnceMore();
    void inMemoryPicturesAreHeldNotWritten();
    void inMemoryFailuresEndInNone_data();
    void inMemoryFailuresEndInNone();
    void unusedHeldPicturesAreKeptUpToTheirLimit();
};

void ImageCacheLookupTest::newLookupOnlyWhenAddressOrBucketChanges()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    peer.setFallback(imageAnswer(imageBytes("PNG")));
    const QString a = peer.url(QStringLiteral("/a.png"));
    const QString b = peer.url(QStringLiteral("/b.png"));

    ImageCacheLookup lookup;
    lookup.setCacheBucket(QStringLiteral("posters"));
    // A bucket without an address starts no lookup.
    QCOMPARE(lookup.lookupCount(), 0);

    lookup.setUrl(a);
    // Loading is set inside setUrl, so it can be checked before the event loop has run.
    QCOMPARE(lookup.status(), ImageCacheLookup::Loading);
    QCOMPARE(lookup.lookupCount(), 1);
    QVERIFY(settled(lookup));
    QCOMPARE(lookup.status(), ImageCacheLookup::Ready);
    QCOMPARE(lookup.source(), fileUrl(a, QStringLiteral("posters")));

    // The same values again keep the finished lookup: no disk access, no
    // download (the file is gone, so a new lookup would fetch it).
    QVERIFY(QFile::remove(lookup.source().toLocalFile()));
    // Created after the first lookup has settled, so it counts just the changes caused by the
    // repeated setters.
    QSignalSpy statusChanges(&lookup, &ImageCacheLookup::statusChanged);
    lookup.setUrl(a);
    lookup.setCacheBucket(QStringLiteral("posters"));
    QCOMPARE(lookup.lookupCount(), 1);
    QCOMPARE(statusChanges.size(), 0);
    QCOMPARE(peer.requests().size(), 1);

    // The same address in another bucket is a separate entry with its own file, so it is
    // downloaded again.
    lookup.setCacheBucket(QStringLiteral("backdrops"));
    QCOMPARE(lookup.lookupCount(), 2);
    QVERIFY(settled(lookup));
    QCOMPARE(lookup.source(), fileUrl(a, QStringLiteral("backdrops")));
    QCOMPARE(peer.requests().size(), 2);

    lookup.setUrl(b);
    QCOMPARE(lookup.lookupCount(), 3);
    QVERIFY(settled(lookup));
    QCOMPARE(lookup.source(), fileUrl(b, QStringLiteral("backdrops")));
    QCOMPARE(peer.requests().size(), 3);
}

void ImageCacheLookupTest::noAddressIsNoneAtOnce()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    peer.setFallback(imageAnswer(imageBytes("PNG")));

    ImageCacheLookup lookup;
    lookup.setCacheBucket(QStringLiteral("posters"));
    lookup.setUrl(peer.url(QStringLiteral("/a.png")));
    QVERIFY(settled(lookup));
    QCOMPARE(lookup.status(), ImageCacheLookup::Ready);

    // Clearing the address takes effect without the event loop and does not count as a lookup.
    lookup.setUrl(QString());
    QCOMPARE(lookup.status(), ImageCacheLookup::None);
    QCOMPARE(lookup.source(), QUrl());
    QCOMPARE(lookup.lookupCount(), 1);
}

void ImageCacheLookupTest::failuresEndInNone()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    peer.enqueue(ScriptedAnswer::http(404));
    // The second answer is a valid picture, so the second failure below cannot come from the
    // download.
    peer.enqueue(imageAnswer(imageBytes("PNG")));

    ImageCacheLookup lookup;
    lookup.setCacheBucket(QStringLiteral("posters"));
    lookup.setUrl(peer.url(QStringLiteral("/missing.png")));
    QVERIFY(settled(lookup));
    QCOMPARE(lookup.status(), ImageCacheLookup::None);
    QCOMPARE(lookup.source(), QUrl());

    // A file-system failure: a plain file where the bucket's folder belongs.
    QVERIFY(writeFile(LocalImageCacheService::cacheFolder() + QStringLiteral("/thumbnails"), "x"));
    // Changing the bucket alone retries the same address. The peer ends up with two requests,
    // which shows that the picture was fetched and the failure came from storing it.
    lookup.setCacheBucket(QStringLiteral("thumbnails"));
    QCOMPARE(lookup.status(), ImageCacheLookup::Loading);
    QVERIFY(settled(lookup));
    QCOMPARE(lookup.status(), ImageCacheLookup::None);
    QCOMPARE(peer.requests().size(), 2);
}

void ImageCacheLookupTest::lateAnswerOfAnEarlierAddressIsDropped()
{
    CacheRoot root;
    FakeClock clock;
    ScriptedHttpPeer peer;
    ScriptedAnswer slow;
    slow.wait(5000)
        .write(ScriptedAnswer::response(200, imageBytes("PNG"), {{"Content-Type", "image/png"}}))
        .close();
    peer.enqueue(slow);
    peer.enqueue(imageAnswer(imageBytes("PNG")));
    const QString a = peer.url(QStringLiteral("/slow.png"));
    const QString b = peer.url(QStringLiteral("/fast.png"));

    ImageCacheLookup lookup;
    lookup.setCacheBucket(QStringLiteral("posters"));
    lookup.setUrl(a);
    // The first request must have reached the peer before the address changes; otherwise the slow
    // answer could go to the second address.
    QVERIFY(peer.waitForRequests(1));
    lookup.setUrl(b);
    QVERIFY(settled(lookup));
    QCOMPARE(lookup.source(), fileUrl(b, QStringLiteral("posters")));

    // The second address has settled by now, so a signal counted here could only come from the
    // late answer.
    QSignalSpy statusChanges(&lookup, &ImageCacheLookup::statusChanged);
    clock.advance(5000);
    // The earlier download still fills the cache, but is not shown. Its
    // answer reaches the lookup in the same turn of the event loop as the
    // file is written.
    QVERIFY(
        QTest::qWaitFor([&] { return QFile::exists(fileUrl(a, QStringLiteral("posters")).toLocalFile()); }));
    QCOMPARE(statusChanges.size(), 0);
    QCOMPARE(lookup.source(), fileUrl(b, QStringLiteral("posters")));
}

void ImageCacheLookupTest::undecodableFileIsFetchedOnceMore()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    peer.setFallback(imageAnswer(imageBytes("PNG")));
    const QString url = peer.url(QStringLiteral("/a.png"));

    ImageCacheLookup lookup;
    lookup.setCacheBucket(QStringLiteral("posters"));
    lookup.setUrl(url);
    QVERIFY(settled(lookup));
    QCOMPARE(peer.requests().size(), 1);

    // The file is removed and the new lookup started within this call. The checks for Loading and
    // for the missing file must therefore come before the wait, since the new download writes to
    // the same path.
    lookup.reportUndecodable();
    QCOMPARE(lookup.status(), ImageCacheLookup::Loading);
    QVERIFY(!QFile::exists(fileUrl(url, QStringLiteral("posters")).toLocalFile()));
    QVERIFY(settled(lookup));
    QCOMPARE(lookup.status(), ImageCacheLookup::Ready);
    QCOMPARE(peer.requests().size(), 2);

    // Once per address and bucket: a second report changes nothing.
    lookup.reportUndecodable();
    QCOMPARE(lookup.status(), ImageCacheLookup::Ready);
    QCOMPARE(peer.requests().size(), 2);
    QCOMPARE(lookup.lookupCount(), 2);
}

void ImageCacheLookupTest::inMemoryPicturesAreHeldNotWritten()
{
    CacheRoot root;
    ScriptedHttpPeer peer;
    // Unequal sides, in the ratio 2:3, let the scaled sizes below show which side decided the
    // result.
    const QByteArray png = imageBytes("PNG", QSize(60, 90));
    peer.setFallback(imageAnswer(png));
    const QString url = peer.url(QStringLiteral("/avatar.png"));

    auto first = std::make_unique<ImageCacheLookup>();
    // Set before the address, because setUrl starts the lookup at once.
    first->setInMemory(true);
    first->setUrl(url);
    QCOMPARE(first->status(), ImageCacheLookup::Loading);
    QVERIFY(settled(*first));
    QCOMPARE(first->status(), ImageCacheLookup::Ready);
    const QUrl source = first->source();
    QCOMPARE(source.scheme(), QStringLiteral("image"));
    QCOMPARE(source.host(), QStringLiteral("telvora-held"));
    // The path starts with a slash; the rest is the id that HeldPictures and the provider take.
    const QString id = source.path().mid(1);
    QCOMPARE(HeldPictures::bytesFor(id), png);
    QVERIFY(root.files().isEmpty());

    // The provider decodes it at the size asked for, never larger, covering
    // both sides when both are given.
    HeldPictureProvider provider;
    QSize original;
    QCOMPARE(provider.requestImage(id, &original, QSize()).size(), QSize(60, 90));
    QCOMPARE(original, QSize(60, 90));
    // A side of 0 counts as not given: width 30 is half of 60, so the height becomes 45.
    QCOMPARE(provider.requestImage(id, &original, QSize(30, 0)).size(), QSize(30, 45));
    // The factors are 20/60 and 60/90; the larger one, 2/3, wins and gives 40 by 60, which covers
    // both sides.
    QCOMPARE(provider.requestImage(id, &original, QSize(20, 60)).size(), QSize(40, 60));
    QCOMPARE(provider.requestImage(id, &original, QSize(120, 0)).size(), QSize(60, 90));
    QVERIFY(provider.requestImage(QStringLiteral("0"), &original, QSize()).isNull());

    // A second view of the same address shares the picture: no download.
    auto second = std::make_unique<ImageCacheLookup>();
    second->setInMemory(true);
    second->setUrl(url);
    // Ready without a wait: a picture already held is found inside setUrl.
    QCOMPARE(second->status(), ImageCacheLookup::Ready);
    QCOMPARE(second->source(), source);
    QCOMPARE(peer.requests().size(), 1);

    // Once no view holds it, it is kept for the next one for a while.
    first.reset();
    second.reset();
    ImageCacheLookup third;
    third.setInMemory(true);
    third.setUrl(url);
    QCOMPARE(third.status(), ImageCacheLookup::Ready);
    QCOMPARE(third.source(), source);
    QCOMPARE(peer.requests().size(), 1);
    QVERIFY(root.files().isEmpty());
}

void ImageCacheLookupTest::inMemoryFailuresEndInNone_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("local"); // a file: address, never fetched

    QTest::newRow("not found") << ScriptedAnswer::http(404) << QStringLiteral("/a.png") << false;
    QTest::newRow("a page, not a picture")
        << imageAnswer("<html></html>", "text/html") << QStringLiteral("/b.png") << false;
    QTest::newRow("bytes that are no picture")
        << imageAnswer("not a picture") << QStringLiteral("/c.png") << false;
    QTest::newRow("empty body") << imageAnswer(QByteArray()) << QStringLiteral("/d.png") << false;
    // The peer would serve a valid picture here, so None with no requests shows that the address
    // itself is turned down.
    QTest::newRow("a local file") << imageAnswer(imageBytes("PNG")) << QStringLiteral("/e.png") << true;
}

void ImageCacheLookupTest::inMemoryFailuresEndInNone()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(QString, path);
    QFETCH(bool, local);
    CacheRoot root;
    ScriptedHttpPeer peer;
    peer.setFallback(answer);
    // The file exists and is a valid picture, so the local row cannot fail merely because it is
    // missing.
    QVERIFY(writeFile(root.path() + path, imageBytes("PNG")));

    ImageCacheLookup lookup;
    lookup.setInMemory(true);
    lookup.setUrl(local ? QUrl::fromLocalFile(root.path() + path).toString() : peer.url(path));
    QVERIFY(settled(lookup));
    QCOMPARE(lookup.status(), ImageCacheLookup::None);
    QCOMPARE(lookup.source(), QUrl());
    QCOMPARE(peer.requests().size(), local ? 0 : 1);
    QVERIFY(root.files().isEmpty());
}

void ImageCacheLookupTest::unusedHeldPicturesAreKeptUpToTheirLimit()
{
    // One picture fits the limit but two do not: with a limit of 100, the size is 51 and two take
    // 102.
    const qint64 size = HeldPictures::unusedBytesKept / 2 + 1;
    const QString older = QStringLiteral("http://127.0.0.1:1/older.png");
    const QString newer = QStringLiteral("http://127.0.0.1:1/newer.png");
    const QString newest = QStringLiteral("http://127.0.0.1:1/newest.png");
    // put returns the picture already held, so each one needs a matching release before it counts
    // as unused.
    const QUrl a = HeldPictures::put(older, QByteArray(size, 'a'));
    const QUrl b = HeldPictures::put(newer, QByteArray(size, 'b'));
    const QUrl c = HeldPictures::put(newest, QByteArray(size, 'c'));
    // Held ones are never dropped, however many there are.
    QCOMPARE(HeldPictures::bytesFor(a.path().mid(1)).size(), size);

    // With a limit of 100, releasing the first leaves 51 unused bytes, which fit. Releasing the
    // second makes 102, so the one released earlier is dropped, and holding its address then gives
    // an empty source.
    HeldPictures::release(a);
    HeldPictures::release(b);
    QVERIFY(HeldPictures::hold(older).isEmpty());
    QVERIFY(HeldPictures::bytesFor(a.path().mid(1)).isEmpty());
    // The most recently released stays, and holding it again keeps it.
    QCOMPARE(HeldPictures::hold(newer), b);
    // The second picture is held again and no longer counts as unused, so this release leaves a
    // single unused picture, within the limit.
    HeldPictures::release(c);
    QCOMPARE(HeldPictures::hold(newest), c);
    QCOMPARE(HeldPictures::bytesFor(b.path().mid(1)).size(), size);
    // Balances the two hold calls above.
    HeldPictures::release(b);
    HeldPictures::release(c);
}

// Runs on a QCoreApplication, which provides the event loop without needing a display; decoding to
// QImage works without one too.
QTEST_GUILESS_MAIN(ImageCacheLookupTest)
#include "tst_imagecachelookup.moc"
