#pragma once

#include "service/image/LocalImageCacheService.h"

#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace telvora {

// The lookup of one image in the local image cache, for a view that draws it
// (CachedPosterImage): it asks LocalImageCacheService for the file of `url`
// in `cacheBucket` and tells where the lookup stands. A new lookup starts on
// creation and whenever `url` or `cacheBucket` changes to another value;
// setting the same values again keeps the current one. Only the newest
// lookup's answer is applied; an older one still finishes its download in the
// background and only fills the cache.
//
// With `inMemory` the picture never reaches the cache's files: it is
// downloaded under the same limits, held in memory (HeldPictures) for as long
// as this lookup shows it and `source` is its image-provider address;
// `cacheBucket` is not used; an older lookup's picture is dropped when it
// comes. Pictures that the screens show without the image cache (avatars,
// popular cards, the demo backdrop) go this way (WebPicture).
//
// Lives on the UI thread. Made by QML (the lookup then starts once the
// component is complete) or by C++ (it starts with each change).
class ImageCacheLookup : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString cacheBucket READ cacheBucket WRITE setCacheBucket NOTIFY cacheBucketChanged)
    Q_PROPERTY(bool inMemory READ inMemory WRITE setInMemory NOTIFY inMemoryChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY statusChanged)
    Q_PROPERTY(int lookupCount READ lookupCount NOTIFY lookupCountChanged)

public:
    enum Status {
        None,    // no address, no image to be had, or the lookup failed
        Loading, // the lookup is running
        Ready,   // `source` is the cached file (or the held picture)
    };
    Q_ENUM(Status)

    explicit ImageCacheLookup(QObject *parent = nullptr);
    ~ImageCacheLookup() override;

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString cacheBucket() const { return m_bucket; }
    void setCacheBucket(const QString &bucket);
    bool inMemory() const { return m_inMemory; }
    void setInMemory(bool inMemory);

    Status status() const { return m_status; }
    // While Ready a local file URL, or an "image:" address in memory; else
    // empty.
    QUrl source() const { return m_source; }
    // Lookups started so far, for the views' tests.
    int lookupCount() const { return m_lookupCount; }

    // The view could not decode the file the lookup returned: the file is
    // deleted and fetched once more. Ignored unless Ready, and after the first
    // time for the same address and bucket. A picture held in memory is let
    // go of instead and the lookup ends in None.
    Q_INVOKABLE void reportUndecodable();

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void urlChanged();
    void cacheBucketChanged();
    void inMemoryChanged();
    void statusChanged();
    void lookupCountChanged();

private:
    void restart();
    void settle(Status status, const QUrl &source);
    QCoro::Task<> run(quint64 generation, QString url, QString bucket);
    QCoro::Task<> fetchToMemory(quint64 generation, QString url);

    LocalImageCacheService m_service;
    QString m_url;
    QString m_bucket;
    Status m_status = None;
    QUrl m_source;
    quint64 m_generation = 0;
    int m_lookupCount = 0;
    bool m_complete = true;
    bool m_inMemory = false;
    bool m_refetched = false;
};

} // namespace telvora
