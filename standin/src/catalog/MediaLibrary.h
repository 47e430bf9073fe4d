#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QLockFile;
class QProcess;
class QTimer;

namespace telvora::standin::catalog {

// The handful of media files every stream of the sample catalog plays: MP4
// clips for movies and episodes and looping HLS segments for the channels,
// plus a Motion JPEG copy of a movie clip for receivers whose decoders lack
// H.264 and AAC.
// They are made once by ffmpeg, in the background (QProcess, one step at a
// time, never blocking the event loop), when the first catalog or media
// request arrives, and kept in the media folder for later runs. Stand-ins
// that share the folder take turns through a lock file; the one holding it
// generates, the others wait for the files to appear.
//
// One instance for the run, owned by the application object.
class MediaLibrary : public QObject
{
    Q_OBJECT

public:
    static MediaLibrary &instance();
    ~MediaLibrary() override;

    void setFolder(const QString &folder);
    const QString &folder() const { return m_folder; }

    // Starts making what is missing (once; later calls do nothing).
    void prepare();

    // "filme-0.mp4" ... under vod/, "0" ... under live/.
    QString vodFile(const QString &name) const; // empty unless ready
    QString liveFolder(int loop) const;         // empty unless ready
    bool knowsVod(const QString &name) const;
    int vodSeconds(const QString &name) const; // 0 for an unknown clip
    int liveLoops() const;

    // {"ready", "generating", "failed", "files": {name: ready}}
    QJsonObject status() const;

    struct Clip {
        QString name; // file (vod) or folder (live) name
        bool live = false;
        int seconds = 0;
        QString label;       // burnt into the picture
        QString pattern;     // lavfi test source
        int frequency = 440; // Hz of the tone
        // Motion JPEG video and MP3 sound instead of H.264 (or MPEG-4 part
        // 2) and AAC; still an MP4 file.
        bool motionJpeg = false;
    };

private:
    explicit MediaLibrary(QObject *parent);
    bool isReady(const Clip &clip) const;
    void tryLockAndRun();
    void runNext();
    void startStep();
    void stepFinished(bool ok);
    QStringList stepArguments() const;
    void finishClip();
    void giveUp(const QString &why);

    QString m_folder;
    QList<Clip> m_clips;
    bool m_started = false;
    bool m_running = false;
    bool m_failed = false;
    std::unique_ptr<QLockFile> m_lock;
    QTimer *m_waitTimer = nullptr;
    QProcess *m_process = nullptr;
    int m_clip = -1;   // index into m_clips being made
    int m_step = 0;    // 0: encode, 1: loop to length (vod only)
    int m_attempt = 0; // codec/text fallbacks (index into the attempts)
    QString m_work;    // temporary folder of this process
};

} // namespace telvora::standin::catalog
