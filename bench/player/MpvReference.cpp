/*
 * Runs one mpv process and times what it does. start() launches it either playing a file or idle
 * behind an IPC socket. From then on the two read handlers stamp whatever arrives and store it in
 * m_messages or m_markerNs. The asking methods (reply, waitForEvent, waitForOutput) don't read
 * anything themselves: they run the event loop through _waitUntil() and look at that stored state.
 * Commands work only for an idle launch, since a file launch opens no socket.
 */
#include "MpvReference.h"

#include "PlayerReport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace telvora::bench::player {

namespace {

// What is kept of the process's output while looking for a marker.
constexpr qsizetype outputKept = 64 * 1024;

} // namespace

QString MpvReference::program()
{
    return QStandardPaths::findExecutable(QStringLiteral("mpv"));
}

QStringList MpvReference::commonArguments()
{
    return {QStringLiteral("--no-config"), QStringLiteral("--ao=null"),
            QStringLiteral("--geometry=640x360+0+0")};
}

MpvReference::MpvReference()
{
    // Standard error joins standard output, so one signal and one buffer cover whichever stream
    // the marker is printed on.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
        const qint64 now = monotonicNs();
        m_output += m_process.readAllStandardOutput();
        // The search comes before the trimming below, so a marker in a large chunk is still found.
        // Since the tail is kept between reads, a marker split across two chunks is found too.
        // Only the first sighting is stamped.
        if (!m_markerNs && !m_marker.isEmpty() && m_output.contains(m_marker))
            m_markerNs = now;
        if (m_output.size() > outputKept)
            m_output = m_output.right(outputKept / 2);
    });
    connect(&m_socket, &QLocalSocket::readyRead, this, &MpvReference::_read);
}

MpvReference::~MpvReference()
{
    stop();
}

bool MpvReference::start(const Launch &launch, int timeoutMs)
{
    const QString mpv = program();
    if (mpv.isEmpty()) {
        m_error = QStringLiteral("mpv is not installed");
        return false;
    }
    QStringList arguments = commonArguments() + launch.videoOutput + launch.extra;
    if (!launch.logFile.isEmpty())
        arguments << QStringLiteral("--log-file=") + launch.logFile;
    const bool idle = launch.url.isEmpty();
    // _connect() builds this same path again, so the two must stay equal.
    const QString socket = m_folder.filePath(QStringLiteral("ipc"));
    if (idle) {
        arguments << QStringLiteral("--idle=yes") << QStringLiteral("--force-window=yes")
                  << QStringLiteral("--input-ipc-server=") + socket;
    } else {
        // Set before the process starts, so the output handler looks for the marker from the first
        // chunk on.
        if (!launch.playingMessage.isEmpty()) {
            m_marker = launch.playingMessage;
            arguments << QStringLiteral("--term-playing-msg=") + QString::fromLatin1(launch.playingMessage);
        }
        arguments << launch.url;
    }
    m_process.setProgram(mpv);
    m_process.setArguments(arguments);
    // Taken before the launch, so the cost of creating the process counts towards mpv's start-up
    // time.
    m_startedNs = monotonicNs();
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("mpv did not start: ") + m_process.errorString();
        return false;
    }
    if (!idle)
        return true;
    // One clock covers both connecting and waiting for the window: if connecting takes 400 ms of a
    // 5000 ms limit, 4600 ms remain for the window.
    QElapsedTimer elapsed;
    elapsed.start();
    if (!_connect(timeoutMs)) {
        m_error = QStringLiteral("no IPC connection to mpv");
        return false;
    }
    // The window is there once the video output is configured.
    while (elapsed.elapsed() < timeoutMs) {
        const std::optional<QJsonValue> configured = property(QStringLiteral("vo-configured"));
        if (configured && configured->toBool())
            return true;
        pause(10);
    }
    m_error = QStringLiteral("mpv's window did not come up");
    return false;
}

bool MpvReference::_connect(int timeoutMs)
{
    const QString socket = m_folder.filePath(QStringLiteral("ipc"));
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        // mpv creates the socket some time after it starts, so a missing file means "not yet" and
        // is tried again 5 ms later. A process that has exited ends the wait at once.
        if (QFile::exists(socket)) {
            m_socket.connectToServer(socket);
            if (m_socket.waitForConnected(200))
                return true;
            m_socket.abort();
        }
        pause(5);
    }
    return false;
}

void MpvReference::_read()
{
    const qint64 now = monotonicNs();
    // A read can end in the middle of a line. The rest stays in m_partial until its newline
    // arrives, and all lines completed by one read share one stamp.
    m_partial += m_socket.readAll();
    qsizetype newline;
    while ((newline = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(newline);
        m_partial.remove(0, newline + 1);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            m_messages.push_back({now, document.object()});
    }
}

bool MpvReference::_waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        const qint64 left = timeoutMs - elapsed.elapsed();
        // The condition is tested once more on giving up, since the last output may have met it
        // just as time ran out or mpv exited.
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return done();
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        // After the handlers above, which keep what arrived.
        connect(&m_socket, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
        connect(&m_process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
        limit.start(int(left));
        loop.exec();
    }
    return true;
}

void MpvReference::pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

std::optional<qint64> MpvReference::send(const QJsonArray &command, int *requestId)
{
    if (m_socket.state() != QLocalSocket::ConnectedState)
        return std::nullopt;
    const int id = m_nextRequest++;
    if (requestId)
        *requestId = id;
    const QByteArray line =
        QJsonDocument(QJsonObject{{QStringLiteral("command"), command}, {QStringLiteral("request_id"), id}})
            .toJson(QJsonDocument::Compact)
        + '\n';
    // Stamped before the write, so an event caused by this command can't carry an earlier time.
    // That makes the returned value fit as waitForEvent()'s `afterNs`.
    const qint64 now = monotonicNs();
    m_socket.write(line);
    // Pushes the line out now, because stop() goes on to block without running the event loop.
    m_socket.flush();
    return now;
}

std::optional<QJsonObject> MpvReference::reply(int requestId, int timeoutMs)
{
    std::optional<QJsonObject> found;
    _waitUntil(
        [&] {
            for (const Message &m : m_messages) {
                // A message without a request_id reads as 0, which matches no request because ids
                // start at 1.
                if (!m.body.contains(QStringLiteral("event"))
                    && m.body.value(QStringLiteral("request_id")).toInt() == requestId) {
                    found = m.body;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<QJsonValue> MpvReference::property(const QString &name, int timeoutMs)
{
    int id = 0;
    if (!send(QJsonArray{QStringLiteral("get_property"), name}, &id))
        return std::nullopt;
    const std::optional<QJsonObject> answer = reply(id, timeoutMs);
    if (!answer || answer->value(QStringLiteral("error")).toString() != QLatin1String("success"))
        return std::nullopt;
    return answer->value(QStringLiteral("data"));
}

std::optional<qint64> MpvReference::waitForEvent(const QString &name, qint64 afterNs, int timeoutMs)
{
    std::optional<qint64> at;
    _waitUntil(
        [&] {
            for (const Message &m : m_messages) {
                // Messages are kept for the object's lifetime, so the time bound is what skips
                // earlier events of the same name.
                if (m.ns >= afterNs && m.body.value(QStringLiteral("event")).toString() == name) {
                    at = m.ns;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return at;
}

std::optional<qint64> MpvReference::waitForOutput(const QByteArray &marker, int timeoutMs)
{
    // Asking for the marker start() already set keeps its stamp, even one made before this call.
    if (m_marker != marker) {
        m_marker = marker;
        m_markerNs.reset();
    }
    _waitUntil([this] { return m_markerNs.has_value(); }, timeoutMs);
    return m_markerNs;
}

std::optional<double> MpvReference::cpuMs() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
    if (m_process.processId() <= 0 || !stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // "pid (comm) state ..."; utime and stime are fields 14 and 15, the
    // 12th and 13th after the name.
    const qsizetype nameEnd = text.lastIndexOf(')');
    // The name may itself contain ")", hence the last one. Skipping ") " makes the state index 0,
    // so field 14 is at index 11.
    const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
    if (nameEnd < 0 || fields.size() < 13)
        return std::nullopt;
    const double ticks = double(fields.at(11).toLongLong() + fields.at(12).toLongLong());
    // With 100 ticks a second, 250 user and 50 system ticks give 3000 ms.
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void MpvReference::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    if (m_socket.state() == QLocalSocket::ConnectedState)
        send(QJsonArray{QStringLiteral("quit")});
    else
        m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    m_socket.abort();
}

} // namespace telvora::bench::player
