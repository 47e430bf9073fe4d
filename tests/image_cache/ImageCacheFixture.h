#pragma once

#include "service/image/LocalImageCacheService.h"
#include "support/ScriptedHttpPeer.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace telvora::test {

// A small picture in a given format, as a server would send it.
inline QByteArray imageBytes(const char *format = "PNG", QSize size = QSize(6, 9),
                             QColor colour = QColor(200, 40, 60))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline ScriptedAnswer imageAnswer(const QByteArray &bytes, const QByteArray &type = "image/png")
{
    return ScriptedAnswer::http(200, bytes, {{"Content-Type", type}});
}

// A fresh, empty cache root for one test: APPDATA points at a temporary folder
// for the fixture's life.
class CacheRoot
{
public:
    CacheRoot()
        : m_previous(qgetenv("APPDATA"))
        , m_hadPrevious(qEnvironmentVariableIsSet("APPDATA"))
    {
        qputenv("APPDATA", m_dir.path().toUtf8());
    }
    ~CacheRoot()
    {
        if (m_hadPrevious)
            qputenv("APPDATA", m_previous);
        else
            qunsetenv("APPDATA");
    }
    QString path() const { return m_dir.path(); }
    // Files below the cache folder, relative to it.
    QStringList files() const
    {
        QStringList out;
        const QDir base(LocalImageCacheService::cacheFolder());
        if (!base.exists())
            return out;
        for (const QString &bucket : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString &name : QDir(base.filePath(bucket)).entryList(QDir::Files))
                out.append(bucket + QLatin1Char('/') + name);
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// The outcome of a task that runs on while the test drives the event loop
// (or a fake clock). QCoro::waitFor never returns when a task throws, so the
// task is awaited here and its value or exception kept.
template<typename T>
struct Pending {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

namespace detail {
template<typename T>
QCoro::Task<> settleInto(QCoro::Task<T> task, std::shared_ptr<Pending<T>> out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
} // namespace detail

template<typename T>
std::shared_ptr<Pending<T>> startTask(QCoro::Task<T> task)
{
    auto out = std::make_shared<Pending<T>>();
    detail::settleInto<T>(std::move(task), out);
    return out;
}

template<typename T>
bool finish(const std::shared_ptr<Pending<T>> &pending, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return pending->done; }, timeoutMs);
}

} // namespace telvora::test

Q_DECLARE_METATYPE(telvora::test::ScriptedAnswer)
