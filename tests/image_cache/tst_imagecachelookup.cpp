#include "ImageCacheFixture.h"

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

bool settled(const ImageCacheLookup &lookup, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return lookup.status() != ImageCacheLookup::Loading; }, timeoutMs);
}

QUrl fileUrl(const QString &url, const QString &bucket)
{
    return QUrl::fromLocalFile(LocalImageCacheService::_fileFor(url, bucket));
}

} // namespace

class ImageCacheLookupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newLookupOnlyWhenAddressOrBucketChanges();
    void noAddressIsNoneAtOnce();
    void failuresEndInNone();
    void lateAnswerOfAnEarlierAddressIsDropped();
    void undecodableFileIsFetchedOnceMore();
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
    QCOMPARE(lookup.lookupCount(), 0);

    lookup.setUrl(a);
    QCOMPARE(lookup.status(), ImageCacheLookup::Loading);
    QCOMPARE(lookup.lookupCount(), 1);
    QVERIFY(settled(lookup));
    QCOMPARE(lookup.status(), ImageCacheLookup::Ready);
    QCOMPARE(lookup.source(), fileUrl(a, QStringLiteral("posters")));

    // The same values again keep the finished lookup: no disk access, no
    // download (the file is gone, so a new lookup would fetch it).
    QVERIFY(QFile::remove(lookup.source().toLocalFile()));
    QSignalSpy statusChanges(&lookup, &ImageCacheLookup::statusChanged);
    lookup.setUrl(a);
    lookup.setCacheBucket(QStringLiteral("posters"));
    QCOMPARE(lookup.lookupCount(), 1);
    QCOMPARE(statusChanges.size(), 0);
    QCOMPARE(peer.requests().size(), 1);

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
    peer.enqueue(imageAnswer(imageBytes("PNG")));

    ImageCacheLookup lookup;
    lookup.setCacheBucket(QStringLiteral("posters"));
    lookup.setUrl(peer.url(QStringLiteral("/missing.png")));
    QVERIFY(settled(lookup));
    QCOMPARE(lookup.status(), ImageCacheLookup::None);
    QCOMPARE(lookup.source(), QUrl());

    // A file-system failure: a plain file where the bucket's folder belongs.
    QVERIFY(writeFile(LocalImageCacheService::cacheFolder() + QStringLiteral("/thumbnails"), "x"));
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
    QVERIFY(peer.waitForRequests(1));
    lookup.setUrl(b);
    QVERIFY(settled(lookup));
    QCOMPARE(lookup.source(), fileUrl(b, QStringLiteral("posters")));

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

QTEST_GUILESS_MAIN(ImageCacheLookupTest)
#include "tst_imagecachelookup.moc"
