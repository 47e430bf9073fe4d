#pragma once

// The player benchmark's reference: the mpv program, started as a process of
// its own and driven through its JSON IPC (--input-ipc-server), with every
// answer and event stamped on the bench's clock (CLOCK_MONOTONIC) as it
// arrives. Every wait has a time limit and runs the bench's event loop
// without spinning, so the bench takes no CPU from the process it measures.
// One process per object; stop() (or the destructor) ends it.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <vector>

namespace telvora::bench::player {

class MpvReference : public QObject
{
public:
    struct Launch {
        // The video output and its options ("--vo=x11").
        QStringList videoOutput;
        // Added to every run (--mpv-option).
        QStringList extra;
        // --log-file (debug level); empty: none.
        QString logFile;
        // The file to play from the start; empty: idle with its window open,
        // waiting for a loadfile over the IPC.
        QString url;
        // Printed on stdout once playback has started (--term-playing-msg),
        // which mpv does after the first frame is shown.
        QByteArray playingMessage;
    };

    // The mpv program, or empty when it is not installed.
    static QString program();
    // What every run has: no configuration, no sound device, the window at
    // 640x360 in the screen's corner.
    static QStringList commonArguments();

    MpvReference();
    ~MpvReference() override;

    // Starts the process (its start time: startedNs()) and, for an idle
    // player, connects to its IPC and waits until its window is configured.
    bool start(const Launch &launch, int timeoutMs);
    qint64 startedNs() const { return m_startedNs; }
    qint64 pid() const { return m_process.processId(); }
    QString errorString() const { return m_error; }

    // Sends a command; returns the time it was written (none when the IPC
    // is not connected).
    std::optional<qint64> send(const QJsonArray &command, int *requestId = nullptr);
    // The answer to request `requestId`.
    std::optional<QJsonObject> reply(int requestId, int timeoutMs);
    // A property's value through the IPC; none when mpv has none.
    std::optional<QJsonValue> property(const QString &name, int timeoutMs = 3000);
    // The time the first event `name` arrived after `afterNs`.
    std::optional<qint64> waitForEvent(const QString &name, qint64 afterNs, int timeoutMs);
    // The time `marker` first appeared on the process's output.
    std::optional<qint64> waitForOutput(const QByteArray &marker, int timeoutMs);
    // Runs the event loop for `ms` (no spinning).
    static void pause(int ms);

    // The process's CPU time so far, user and system, every thread's
    // (/proc/<pid>/stat).
    std::optional<double> cpuMs() const;

    // Quits mpv (through the IPC, else SIGTERM), waits a little, kills it
    // when it lingers.
    void stop();

private:
    struct Message {
        qint64 ns;
        QJsonObject body;
    };

    bool _connect(int timeoutMs);
    void _read();
    // Runs the event loop until `done` or the time limit; true when done.
    bool _waitUntil(const std::function<bool()> &done, int timeoutMs);

    QTemporaryDir m_folder;
    QProcess m_process;
    QLocalSocket m_socket;
    QByteArray m_partial;
    QByteArray m_output;
    std::optional<qint64> m_markerNs;
    QByteArray m_marker;
    std::vector<Message> m_messages;
    int m_nextRequest = 1;
    qint64 m_startedNs = 0;
    QString m_error;
};

} // namespace telvora::bench::player
