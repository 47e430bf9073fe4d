#include "service/image/ImageCacheLookup.h"

#include <QPointer>

namespace telvora {

ImageCacheLookup::ImageCacheLookup(QObject *parent)
    : QObject(parent)
{
}

void ImageCacheLookup::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    Q_EMIT urlChanged();
    m_refetched = false;
    restart();
}

void ImageCacheLookup::setCacheBucket(const QString &bucket)
{
    if (bucket == m_bucket)
        return;
    m_bucket = bucket;
    Q_EMIT cacheBucketChanged();
    m_refetched = false;
    restart();
}

void ImageCacheLookup::classBegin()
{
    // QML sets the properties one by one; one lookup for all of them.
    m_complete = false;
}

void ImageCacheLookup::componentComplete()
{
    m_complete = true;
    restart();
}

void ImageCacheLookup::reportUndecodable()
{
    if (m_status != Ready || m_refetched)
        return;
    m_refetched = true;
    if (!m_service.removeFile(m_url, m_bucket)) {
        ++m_generation;
        settle(None, QUrl());
        return;
    }
    restart();
}

void ImageCacheLookup::restart()
{
    if (!m_complete)
        return;
    const quint64 generation = ++m_generation;
    if (m_url.isEmpty()) {
        settle(None, QUrl());
        return;
    }
    ++m_lookupCount;
    Q_EMIT lookupCountChanged();
    settle(Loading, QUrl());
    run(generation, m_url, m_bucket);
}

void ImageCacheLookup::settle(Status status, const QUrl &source)
{
    if (status == m_status && source == m_source)
        return;
    m_status = status;
    m_source = source;
    Q_EMIT statusChanged();
}

QCoro::Task<> ImageCacheLookup::run(quint64 generation, QString url, QString bucket)
{
    QPointer<ImageCacheLookup> self(this);
    // The lookup may outlive this object: it uses a service of its own.
    const LocalImageCacheService service = m_service;
    std::optional<QString> file;
    try {
        file = co_await service.getImage(url, bucket);
    } catch (...) {
        // A file-system failure ends like a missing image: in the placeholder.
        file.reset();
    }
    if (!self || generation != m_generation)
        co_return;
    settle(file ? Ready : None, file ? QUrl::fromLocalFile(*file) : QUrl());
}

} // namespace telvora
