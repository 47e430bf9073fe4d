/*
 * Makes a small set of sample clips with ffmpeg and serves them over HTTP as whole files, as a
 * download that stalls and as an endless live stream. A request that needs the media starts the
 * generation, which then runs on the event loop, one ffmpeg process at a time, with each process's
 * end starting the next step. Clips are built in a work folder and moved into place when complete,
 * so the routes and other processes judge readiness from the disk alone. A lock file lets one
 * process generate while others with the same folder wait. The folder must be set before
 * generation is asked for.
 */
#include "catalog/MediaLibrary.h"

#include "catalog/CatalogEndpoints.h"
#include "core/Router.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLockFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

Q_LOGGING_CATEGORY(lcMedia, "telvora.standin.media")

namespace telvora::standin::catalog {

namespace {
// Every clip loops one encoded stretch of this length (cheap to make).
constexpr int baseSeconds = 10;
// Sets the HLS cut length and the key frame distance: 24 frames a second * 2 s = 48 frames.
// loopSegments() also falls back to it when a playlist gives no duration.
constexpr int liveSegmentSeconds = 2;

// Codec and text choices, best first: H.264 with a burnt-in title, H.264
// alone, then MPEG-4 part 2 for an ffmpeg built without libx264. A Motion
// JPEG clip has no codec to fall back to: it tries the first two only.
struct Attempt {
    bool x264;
    bool text;
};
// m_attempt is an index into this table, and stepFinished() walks it from front to back, so the
// order decides what is tried next.
constexpr Attempt attempts[] = {{true, true}, {true, false}, {false, true}, {false, false}};
} // namespace

// The application owns the object. The QPointer turns null when that parent deletes it, so a later
// call would make a new one and not return a dangling pointer.
MediaLibrary &MediaLibrary::instance()
{
    static QPointer<MediaLibrary> library;
    if (!library)
        library = new MediaLibrary(QCoreApplication::instance());
    return *library;
}

MediaLibrary::MediaLibrary(QObject *parent)
    : QObject(parent)
{
    // Live entries must be named "0", "1" and so on without gaps, because the live route compares
    // the number with liveLoops() and liveFolder() looks the name up by number. Their 12 s divide
    // evenly into six segments of 2 s.
    m_clips = {
        {QStringLiteral("filme-0.mp4"), false, 30, QStringLiteral("Telvora amostra - Filme A"),
         QStringLiteral("testsrc2"), 440},
        {QStringLiteral("filme-1.mp4"), false, 45, QStringLiteral("Telvora amostra - Filme B"),
         QStringLiteral("smptehdbars"), 523},
        {QStringLiteral("filme-2.mp4"), false, 60, QStringLiteral("Telvora amostra - Filme C"),
         QStringLiteral("testsrc"), 330},
        {QStringLiteral("episodio-0.mp4"), false, 30, QStringLiteral("Telvora amostra - Episodio A"),
         QStringLiteral("testsrc2"), 660},
        {QStringLiteral("episodio-1.mp4"), false, 40, QStringLiteral("Telvora amostra - Episodio B"),
         QStringLiteral("smptebars"), 392},
        // Filme A again, decodable where H.264 and AAC are not (a renderer
        // with only the common free decoders).
        {QStringLiteral("filme-0-mjpeg.mp4"), false, 30, QStringLiteral("Telvora amostra - Filme A"),
         QStringLiteral("testsrc2"), 440, true},
        {QStringLiteral("0"), true, 12, QStringLiteral("Telvora ao vivo - Canal A"),
         QStringLiteral("testsrc2"), 587},
        {QStringLiteral("1"), true, 12, QStringLiteral("Telvora ao vivo - Canal B"),
         QStringLiteral("smptehdbars"), 294},
    };
}

MediaLibrary::~MediaLibrary()
{
    // The signals are cut first, so that killing ffmpeg does not call stepFinished() on an object
    // being destroyed. The wait gives the process time to end before its work folder is removed.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    if (!m_work.isEmpty())
        QDir(m_work).removeRecursively();
}

// prepare() does nothing while this is empty. The lock and the work folder are derived from it, so
// it should not change once generation has started.
void MediaLibrary::setFolder(const QString &folder)
{
    m_folder = folder;
}

// A missing file has size 0, so one test covers both missing and empty. For a live loop the
// playlist stands for the whole folder, which finishClip() moves in one piece.
bool MediaLibrary::isReady(const Clip &clip) const
{
    if (clip.live)
        return QFileInfo(QDir(m_folder).filePath(QStringLiteral("live/%1/loop.m3u8").arg(clip.name))).size()
            > 0;
    return QFileInfo(QDir(m_folder).filePath(QStringLiteral("vod/") + clip.name)).size() > 0;
}

// Looks at the clip table and not at the disk. That lets the routes answer 404 for an unknown name
// and 503 for a known clip that is not made yet.
bool MediaLibrary::knowsVod(const QString &name) const
{
    return std::any_of(m_clips.begin(), m_clips.end(),
                       [&](const Clip &c) { return !c.live && c.name == name; });
}

// Gives 0 for an unknown name; a caller that divides by the result has to guard against it.
int MediaLibrary::vodSeconds(const QString &name) const
{
    for (const Clip &c : m_clips) {
        if (!c.live && c.name == name)
            return c.seconds;
    }
    return 0;
}

int MediaLibrary::liveLoops() const
{
    return int(std::count_if(m_clips.begin(), m_clips.end(), [](const Clip &c) { return c.live; }));
}

// Empty both for an unknown name and for a clip not made yet, so callers ask knowsVod() first to
// tell the two apart.
QString MediaLibrary::vodFile(const QString &name) const
{
    for (const Clip &c : m_clips) {
        if (!c.live && c.name == name && isReady(c))
            return QDir(m_folder).filePath(QStringLiteral("vod/") + c.name);
    }
    return {};
}

// Empty until the loop has been generated, and for a number with no live entry.
QString MediaLibrary::liveFolder(int loop) const
{
    for (const Clip &c : m_clips) {
        if (c.live && c.name == QString::number(loop) && isReady(c))
            return QDir(m_folder).filePath(QStringLiteral("live/") + c.name);
    }
    return {};
}

QJsonObject MediaLibrary::status() const
{
    QJsonObject files;
    bool all = true;
    for (const Clip &c : m_clips) {
        const bool ready = isReady(c);
        all = all && ready;
        files.insert(c.live ? QStringLiteral("live/") + c.name : QStringLiteral("vod/") + c.name, ready);
    }
    // The second half of "generating" covers the time spent waiting for another process: nothing
    // runs here then, but clips are still on their way.
    return {{QStringLiteral("ready"), all},
            {QStringLiteral("generating"), m_running || (m_started && !all && !m_failed)},
            {QStringLiteral("failed"), m_failed},
            {QStringLiteral("files"), files}};
}

void MediaLibrary::prepare()
{
    // Cheap to call on every request: the first call with a folder does the work and later ones
    // return here. A generation that failed is therefore not started again by this object.
    if (m_started || m_folder.isEmpty())
        return;
    m_started = true;
    // With all clips on the disk neither the lock nor ffmpeg is needed.
    if (std::all_of(m_clips.begin(), m_clips.end(), [this](const Clip &c) { return isReady(c); }))
        return;
    if (!QDir().mkpath(m_folder)) {
        giveUp(QStringLiteral("the media folder cannot be created"));
        return;
    }
    // The lock file lies in the media folder itself, so it keeps apart exactly the processes that
    // share that folder.
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(QStringLiteral("generation.lock")));
    // Only a holder that is gone frees the lock; a slow one keeps it.
    m_lock->setStaleLockTime(0);
    m_waitTimer = new QTimer(this);
    m_waitTimer->setInterval(1000);
    connect(m_waitTimer, &QTimer::timeout, this, &MediaLibrary::tryLockAndRun);
    tryLockAndRun();
}

// Called once by prepare() and then on each timer tick, until the clips exist or this process gets
// the lock.
void MediaLibrary::tryLockAndRun()
{
    // Another process may have finished the clips since the last tick.
    if (std::all_of(m_clips.begin(), m_clips.end(), [this](const Clip &c) { return isReady(c); })) {
        m_waitTimer->stop();
        return;
    }
    // A time-out of 0 returns at once, so the event loop goes on serving requests. If the other
    // process gives up, its lock is freed and a later tick takes over here.
    if (!m_lock->tryLock(0)) {
        // Another stand-in is making them; look again in a second.
        if (!m_waitTimer->isActive()) {
            qCInfo(lcMedia) << "waiting for another process to generate the media";
            m_waitTimer->start();
        }
        return;
    }
    m_waitTimer->stop();
    // Work folders left by a holder that died half-way are of no use now.
    const QDir folder(m_folder);
    // Needs the lock: without it this could delete the folder another process is working in. The
    // Hidden filter is there because names with a leading dot count as hidden on Unix.
    for (const QString &old : folder.entryList({QStringLiteral(".work-*")}, QDir::Dirs | QDir::Hidden))
        QDir(folder.filePath(old)).removeRecursively();
    // Placed inside the media folder so that a finished clip can be moved into place by a rename
    // and not by a copy.
    m_work = folder.filePath(QStringLiteral(".work-%1").arg(QCoreApplication::applicationPid()));
    if (!QDir().mkpath(m_work) || !QDir().mkpath(QDir(m_folder).filePath(QStringLiteral("vod")))
        || !QDir().mkpath(QDir(m_folder).filePath(QStringLiteral("live")))) {
        giveUp(QStringLiteral("the media folder is not writable"));
        return;
    }
    m_process = new QProcess(this);
    m_process->setProgram(QStringLiteral("ffmpeg"));
    // Only standard error is kept, since stepFinished() reads the reason for a failure from it.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardInputFile(QProcess::nullDevice());
    // A crash and a non-zero exit code both count as a failed step.
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        stepFinished(status == QProcess::NormalExit && code == 0);
    });
    // When the program cannot be started, QProcess sends no finished signal, so this case has to
    // end the generation itself. Other errors are left to the handler above.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            giveUp(QStringLiteral("ffmpeg cannot be started"));
    });
    m_running = true;
    qCInfo(lcMedia) << "generating the sample media";
    runNext();
}

void MediaLibrary::runNext()
{
    // Goes on from the clip just done and skips those already on the disk, so an interrupted
    // generation continues where it stopped: with the first two of the eight present, index 2 is
    // made next.
    for (++m_clip; m_clip < m_clips.size(); ++m_clip) {
        if (!isReady(m_clips[m_clip]))
            break;
    }
    if (m_clip >= m_clips.size()) {
        m_running = false;
        // The work folder goes before the lock is freed, while no other process can be generating.
        // Clearing m_work then tells the destructor that nothing is left to remove.
        QDir(m_work).removeRecursively();
        m_work.clear();
        m_lock->unlock();
        qCInfo(lcMedia) << "sample media ready";
        return;
    }
    m_step = 0;
    // Each clip starts again from the best encoding, even when the one before had to fall back.
    m_attempt = 0;
    startStep();
}

// A film or episode takes two steps: step 0 encodes a 10 s stretch and step 1 repeats it to full
// length. A live loop is encoded whole in step 0.
QStringList MediaLibrary::stepArguments() const
{
    const Clip &clip = m_clips[m_clip];
    const Attempt attempt = attempts[m_attempt];
    const QDir work(m_work);
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-nostdin")};
    if (!clip.live && m_step == 1) {
        // Repeat the encoded stretch up to the clip's length without
        // encoding again.
        args << QStringLiteral("-stream_loop") << QString::number(clip.seconds / baseSeconds)
             << QStringLiteral("-i") << work.filePath(QStringLiteral("base.mp4")) << QStringLiteral("-t")
             << QString::number(clip.seconds) << QStringLiteral("-c") << QStringLiteral("copy")
             << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-f")
             << QStringLiteral("mp4") << work.filePath(QStringLiteral("clip.mp4"));
        return args;
    }
    const int seconds = clip.live ? clip.seconds : baseSeconds;
    // Both inputs are generated by ffmpeg itself, a test pattern and a sine tone, so no source
    // files are needed. The label, pattern and tone tell the clips apart.
    args
        << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
        << QStringLiteral("%1=size=640x360:rate=24:duration=%2").arg(clip.pattern).arg(seconds)
        << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
        << QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2").arg(clip.frequency).arg(seconds);
    // The colon inside the time expression is escaped because drawtext separates its options with
    // colons. Step 1 copies the finished frames, so the burnt-in clock of a film starts again
    // every 10 s.
    if (attempt.text)
        args << QStringLiteral("-vf")
             << QStringLiteral("drawtext=font='DejaVu Sans':text='%1 %{pts\\:hms}':fontsize=28:"
                               "fontcolor=white:box=1:boxcolor=black@0.55:boxborderw=8:"
                               "x=(w-tw)/2:y=h-th-28")
                    .arg(clip.label);
    // This branch does not look at attempt.x264, so two attempts that differ only there would run
    // the same command; stepFinished() skips them for that reason.
    if (clip.motionJpeg) {
        // Every frame is a key frame; full-range 4:2:0 is what JPEG decoders
        // expect.
        args << QStringLiteral("-c:v") << QStringLiteral("mjpeg") << QStringLiteral("-q:v")
             << QStringLiteral("8") << QStringLiteral("-pix_fmt") << QStringLiteral("yuvj420p")
             << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-b:a")
             << QStringLiteral("64k") << QStringLiteral("-shortest");
    } else {
        if (attempt.x264)
            args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
                 << QStringLiteral("veryfast") << QStringLiteral("-crf") << QStringLiteral("30");
        else
            args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-q:v")
                 << QStringLiteral("6");
        // A key frame every segment, so that each live segment starts cleanly.
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-g")
             << QString::number(24 * liveSegmentSeconds) << QStringLiteral("-keyint_min")
             << QString::number(24 * liveSegmentSeconds) << QStringLiteral("-sc_threshold")
             << QStringLiteral("0") << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
             << QStringLiteral("64k") << QStringLiteral("-shortest");
    }
    if (clip.live) {
        // A list size of 0 keeps every segment in the playlist, which loopSegments() reads in
        // full. The segment names must fit the pattern used there and in the live route.
        const QDir loop(work.filePath(QStringLiteral("live")));
        args << QStringLiteral("-f") << QStringLiteral("hls") << QStringLiteral("-hls_time")
             << QString::number(liveSegmentSeconds) << QStringLiteral("-hls_list_size") << QStringLiteral("0")
             << QStringLiteral("-hls_segment_filename") << loop.filePath(QStringLiteral("seg%d.ts"))
             << loop.filePath(QStringLiteral("loop.m3u8"));
    } else {
        args << QStringLiteral("-f") << QStringLiteral("mp4") << work.filePath(QStringLiteral("base.mp4"));
    }
    return args;
}

// Runs ffmpeg for the current m_clip, m_step and m_attempt; callers set these first, and the
// process must be idle.
void MediaLibrary::startStep()
{
    const Clip &clip = m_clips[m_clip];
    if (clip.live) {
        // Removes segments left by the clip before or by a failed attempt, which would otherwise
        // be moved along with the new ones. The single files need no such step, since -y
        // overwrites them.
        QDir(QDir(m_work).filePath(QStringLiteral("live"))).removeRecursively();
        QDir().mkpath(QDir(m_work).filePath(QStringLiteral("live")));
    }
    m_process->setArguments(stepArguments());
    m_process->start();
}

void MediaLibrary::stepFinished(bool ok)
{
    // After giveUp() a late signal must not start another step.
    if (m_failed)
        return;
    const Clip &clip = m_clips[m_clip];
    if (!ok) {
        // The last 400 bytes are kept, as the message that ended ffmpeg comes at the end of its
        // output.
        const QByteArray why = m_process->readAllStandardError().trimmed().right(400);
        // The next attempt that changes anything for this clip.
        int next = m_attempt + 1;
        // For the Motion JPEG clip a failure of attempt 1 skips 2 and 3 and gives 4, the table's
        // size, so the check below finds nothing left to try.
        while (clip.motionJpeg && next < int(std::size(attempts)) && !attempts[next].x264)
            ++next;
        // Only the encoding step has simpler choices. If the copy in step 1 fails, another codec
        // is not tried and the generation ends.
        if (m_step == 0 && next < int(std::size(attempts))) {
            qCInfo(lcMedia).noquote() << "ffmpeg attempt failed for" << clip.name
                                      << "- trying a simpler encoding:" << QString::fromUtf8(why);
            m_attempt = next;
            startStep();
            return;
        }
        giveUp(QStringLiteral("ffmpeg failed for %1: %2").arg(clip.name, QString::fromUtf8(why)));
        return;
    }
    // The stretch is encoded; a film or episode still has to be repeated to its length before it
    // can be moved.
    if (!clip.live && m_step == 0) {
        m_step = 1;
        startStep();
        return;
    }
    finishClip();
}

// Moves the finished clip from the work folder to the place isReady() looks at, so a half-written
// clip is never taken for a ready one, then goes on to the next.
void MediaLibrary::finishClip()
{
    const Clip &clip = m_clips[m_clip];
    const QDir folder(m_folder);
    bool moved = false;
    if (clip.live) {
        const QString target = folder.filePath(QStringLiteral("live/") + clip.name);
        // A rename does not replace a folder that has content, so an unfinished one left at the
        // target has to go first.
        QDir(target).removeRecursively();
        moved = QDir().rename(QDir(m_work).filePath(QStringLiteral("live")), target);
    } else {
        const QString target = folder.filePath(QStringLiteral("vod/") + clip.name);
        // QFile::rename() refuses to overwrite, so an empty file left at the target would make the
        // move fail.
        QFile::remove(target);
        moved = QFile::rename(QDir(m_work).filePath(QStringLiteral("clip.mp4")), target);
    }
    if (!moved) {
        giveUp(QStringLiteral("cannot move %1 into the media folder").arg(clip.name));
        return;
    }
    runNext();
}

// Ends the generation for good; the first reason is the one logged. Clips already moved into place
// stay usable.
void MediaLibrary::giveUp(const QString &why)
{
    if (m_failed)
        return;
    m_failed = true;
    m_running = false;
    qCWarning(lcMedia).noquote() << "no sample media:" << why;
    // There is no lock yet when the media folder itself could not be created. Freeing it lets a
    // waiting process try in turn.
    if (m_lock)
        m_lock->unlock();
}

namespace {

HttpResponse notReady()
{
    // The player may ask again; generation takes a few seconds.
    HttpResponse r = HttpResponse::bytes(503, "Midia sendo preparada.", "text/plain; charset=utf-8");
    // The value is in seconds.
    r.headers.append({QByteArray("Retry-After"), QByteArray("2")});
    return r;
}

HttpResponse notFound()
{
    return HttpResponse::bytes(404, "Recurso nao encontrado.", "text/plain; charset=utf-8");
}

HttpResponse badParameter(const char *name)
{
    return HttpResponse::bytes(400, "Parametro invalido: " + QByteArray(name) + '.',
                               "text/plain; charset=utf-8");
}

// Served as an MP4 but holding plain text, so that a player's demuxer finds
// no format in it (a server answering some error page with the media's type).
HttpResponse notMedia()
{
    // The status is 200 and the type is that of a film, so the player learns of the problem only
    // from the body.
    QByteArray text =
        "Este endereco da amostra do Telvora nao leva a nenhum video. O servidor responde como se "
        "houvesse um filme aqui, mas o que segue e apenas texto, para que o player recuse abrir.\n";
    return HttpResponse::bytes(200, text.repeated(3), "video/mp4");
}

// A whole number from the query, clamped to [low, high]; `fallback` when the
// key is absent, nullopt when it is not a number.
std::optional<qint64> queryNumber(const HttpRequest &req, const QString &key, qint64 fallback, qint64 low,
                                  qint64 high)
{
    // The fallback is clamped like a given value. With limits 0 and 30000, "-5" becomes 0 and
    // "99999" becomes 30000, while "abc" or an empty value gives nullopt, which the caller turns
    // into a 400.
    if (!req.query.hasQueryItem(key))
        return std::clamp(fallback, low, high);
    bool ok = false;
    const qint64 value = req.query.queryItemValue(key).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return std::clamp(value, low, high);
}

// One media segment: its file name inside the loop's folder and its length in seconds.
struct Segment {
    QString file;
    double seconds = 0;
};

// The segments of one generated loop, read from ffmpeg's own playlist.
QList<Segment> loopSegments(const QString &folder)
{
    QFile playlist(QDir(folder).filePath(QStringLiteral("loop.m3u8")));
    QList<Segment> out;
    // An unreadable playlist gives an empty list, which the live route answers with "not ready".
    if (!playlist.open(QIODevice::ReadOnly))
        return out;
    // In a playlist the duration comes on the line before the file name, so it is held here until
    // that name is read.
    double pending = 0;
    // The same names as the live route accepts, so every segment listed can also be requested.
    static const QRegularExpression segmentName(QStringLiteral("^seg\\d{1,4}\\.ts$"));
    for (const QByteArray &raw : playlist.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // The tag is 8 characters long: "#EXTINF:2.000000," leaves "2.000000,", and the part
        // before the comma reads as 2.0.
        if (line.startsWith(QLatin1String("#EXTINF:")))
            pending = line.mid(8).section(QLatin1Char(','), 0, 0).toDouble();
        else if (segmentName.match(line).hasMatch())
            out.append({line, pending > 0 ? pending : double(liveSegmentSeconds)});
    }
    return out;
}

// A live playlist over the loop: the window moves with the wall clock and a
// discontinuity marks each return to the loop's start.
QByteArray livePlaylist(const QList<Segment> &segments)
{
    // The list must not be empty, as its size is a divisor below; the live route checks this
    // first.
    double total = 0;
    double longest = 0;
    for (const Segment &s : segments) {
        total += s.seconds;
        longest = std::max(longest, s.seconds);
    }
    const qint64 count = segments.size();
    const double average = total / double(count);
    // The position comes from the clock alone, so every client sees the same stream and a restart
    // does not set it back. With six segments of 2 s, at second 1000 the window starts at 1000 / 2
    // = 500 and at loop segment 500 % 6 = 2.
    const qint64 first = qint64(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 / average);
    constexpr int window = 5;
    QByteArray out = "#EXTM3U\n#EXT-X-VERSION:3\n";
    // Rounded up, because no segment may last longer than the target duration.
    out += "#EXT-X-TARGETDURATION:" + QByteArray::number(int(std::ceil(longest))) + "\n";
    out += "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + "\n";
    // Counts the returns to the start up to the window: 500 / 6 = 83 in the example. It has to
    // rise as marked segments leave the window, or players would lose count of the breaks.
    out += "#EXT-X-DISCONTINUITY-SEQUENCE:" + QByteArray::number(first / count) + "\n";
    for (qint64 n = first; n < first + window; ++n) {
        const Segment &s = segments[int(n % count)];
        // In the example the window 500 to 504 plays segments 2, 3, 4, 5 and 0, with the mark
        // before 504. A return at the very first entry gets no mark, since the sequence number
        // above already includes it.
        if (n != first && n % count == 0)
            out += "#EXT-X-DISCONTINUITY\n";
        out += "#EXTINF:" + QByteArray::number(s.seconds, 'f', 3) + ",\n" + s.file.toLatin1() + "\n";
    }
    return out;
}

} // namespace

void registerMediaRoutes(Router &router, const QString &cacheFolder)
{
    // Set before any route exists, so no request can call prepare() without a folder.
    MediaLibrary::instance().setFolder(cacheFolder);

    // Whether the clips exist yet (scripts and tests wait on it); asking
    // starts their generation.
    router.addRaw("GET", QStringLiteral("/media/status"), [](const HttpRequest &) {
        MediaLibrary &media = MediaLibrary::instance();
        // Comes before status(), so the first answer already shows a generation under way.
        media.prepare();
        return Reply::success(media.status()).toHttp();
    });

    router.addRaw(
        "GET", QStringLiteral("/media/vod/"),
        [](const HttpRequest &req) {
            MediaLibrary &media = MediaLibrary::instance();
            const QString name = req.path.mid(QStringLiteral("/media/vod/").size());
            // This name is not in the clip table, so it has to be caught before the check that
            // would answer 404.
            if (name == QLatin1String("falha.mp4"))
                return notMedia();
            if (!media.knowsVod(name))
                return notFound();
            const QString path = media.vodFile(name);
            // Known but not made yet: the request starts the generation and the player is told to
            // come back.
            if (path.isEmpty()) {
                media.prepare();
                return notReady();
            }
            return HttpResponse::file(path, "video/mp4");
        },
        true);

    // A vod clip whose body halts for a while and then carries on, for a
    // player's stall and recovery: the first `after` bytes of the file at
    // once, then nothing for `pause` ms, then the rest.
    router.addRaw(
        "GET", QStringLiteral("/media/stall/"),
        [](const HttpRequest &req) {
            static const QRegularExpression route(QStringLiteral("^/media/stall/([a-z0-9-]{1,32}\\.mp4)$"));
            const QRegularExpressionMatch m = route.match(req.path);
            MediaLibrary &media = MediaLibrary::instance();
            if (!m.hasMatch() || !media.knowsVod(m.captured(1)))
                return notFound();
            const QString path = media.vodFile(m.captured(1));
            if (path.isEmpty()) {
                media.prepare();
                return notReady();
            }
            // The default assumes bytes spread evenly over time: a 30 s clip of 3000000 bytes
            // gives 3000000 * 5 / (2 * 30) = 250000, a twelfth of the file and so 2.5 s.
            const qint64 size = QFileInfo(path).size();
            // By default about the first 2.5 s of the clip.
            const qint64 usual = size * 5 / (2 * qMax(1, media.vodSeconds(m.captured(1))));
            // Limited to the file's size, so the pause cannot be set past the end of the body.
            const std::optional<qint64> after = queryNumber(req, QStringLiteral("after"), usual, 0, size);
            // Below the player's 5 s network time-out by default.
            const std::optional<qint64> pause = queryNumber(req, QStringLiteral("pause"), 4000, 0, 30000);
            if (!after)
                return badParameter("after");
            if (!pause)
                return badParameter("pause");
            HttpResponse r = HttpResponse::file(path, "video/mp4");
            r.pauseAtByte = *after;
            // The limit of 30000 ms keeps the value well within an int.
            r.pauseMs = int(*pause);
            return r;
        },
        true);

    router.addRaw(
        "GET", QStringLiteral("/media/live/"),
        [](const HttpRequest &req) {
            // The pattern admits a playlist or segment name only, so the captured text can be
            // joined to the loop's folder without leaving it.
            static const QRegularExpression route(
                QStringLiteral("^/media/live/(\\d{1,2})/(index\\.m3u8|seg\\d{1,4}\\.ts)$"));
            const QRegularExpressionMatch m = route.match(req.path);
            MediaLibrary &media = MediaLibrary::instance();
            if (!m.hasMatch() || m.captured(1).toInt() >= media.liveLoops())
                return notFound();
            const QString folder = media.liveFolder(m.captured(1).toInt());
            if (folder.isEmpty()) {
                media.prepare();
                return notReady();
            }
            // No file of this name exists: the answer is built for each request from the loop.m3u8
            // that ffmpeg wrote.
            if (m.captured(2) == QLatin1String("index.m3u8")) {
                const QList<Segment> segments = loopSegments(folder);
                // Also keeps an empty list away from livePlaylist(), which divides by its size.
                if (segments.isEmpty())
                    return notReady();
                HttpResponse r = HttpResponse::bytes(200, livePlaylist(segments),
                                                     "application/vnd.apple.mpegurl");
                // The window moves on with the clock, so a stored copy would soon leave the player
                // without new segments.
                r.headers.append({QByteArray("Cache-Control"), QByteArray("no-cache")});
                return r;
            }
            const QString path = QDir(folder).filePath(m.captured(2));
            // The pattern allows up to four digits, far more than a loop has: seg999.ts fits it
            // but has no file, so it gets a 404.
            if (!QFileInfo::exists(path))
                return notFound();
            return HttpResponse::file(path, "video/mp2t");
        },
        true);
}

} // namespace telvora::standin::catalog
