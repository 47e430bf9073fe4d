#pragma once

// A log that mpv or libmpv wrote with --log-file / log-file (debug level),
// read by the player benchmark for the milestones of a file's start: the
// same lines in our core's log and in the reference's, so both sides are
// broken down the same way. Each line reads
//     [   0.644][d][cplayer] Run command: loadfile, ...
// with the seconds since the writing process started mpv's clock.

#include <QFile>
#include <QString>
#include <QStringView>

#include <map>
#include <optional>
#include <vector>

namespace telvora::bench::player {

class MpvLog
{
public:
    struct Line {
        double seconds = 0;
        QString module;
        QString text;
    };

    // A log file, at most `maxBytes` of it; empty when it cannot be read.
    static MpvLog read(const QString &path, qint64 maxBytes = 64 * 1024 * 1024)
    {
        MpvLog log;
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return log;
        const QByteArray bytes = file.read(maxBytes);
        for (const QByteArray &raw : bytes.split('\n')) {
            // "[ seconds][level][module] text"
            if (raw.size() < 8 || raw.at(0) != '[')
                continue;
            const qsizetype timeEnd = raw.indexOf(']');
            const qsizetype levelEnd = timeEnd > 0 ? raw.indexOf(']', timeEnd + 1) : -1;
            const qsizetype moduleEnd = levelEnd > 0 ? raw.indexOf(']', levelEnd + 1) : -1;
            if (moduleEnd < 0 || raw.at(levelEnd + 1) != '[')
                continue;
            bool ok = false;
            Line line;
            line.seconds = raw.mid(1, timeEnd - 1).trimmed().toDouble(&ok);
            if (!ok)
                continue;
            line.module = QString::fromUtf8(raw.mid(levelEnd + 2, moduleEnd - levelEnd - 2));
            line.text = QString::fromUtf8(raw.mid(moduleEnd + 1)).trimmed();
            log.m_lines.push_back(std::move(line));
        }
        return log;
    }

    bool isEmpty() const { return m_lines.empty(); }
    const std::vector<Line> &lines() const { return m_lines; }

    // The first line from `from` on of `module` whose text starts with
    // `prefix` (and holds `containing`, when given).
    std::optional<size_t> find(QStringView module, QStringView prefix, size_t from = 0,
                               QStringView containing = {}) const
    {
        for (size_t i = from; i < m_lines.size(); ++i) {
            const Line &line = m_lines[i];
            if (line.module == module && line.text.startsWith(prefix)
                && (containing.isEmpty() || line.text.contains(containing)))
                return i;
        }
        return std::nullopt;
    }

private:
    std::vector<Line> m_lines;
};

// The moments of a file's start that both logs have, in the order they come.
struct LogMark {
    const char *name;
    const char *module;
    const char *prefix;
};

inline constexpr LogMark fileStartMarks[] = {
    {"loadfile runs", "cplayer", "Run command: loadfile"},
    {"opening", "ffmpeg", "Opening "},
    {"stream opened", "ffmpeg", "Stream opened successfully"},
    {"format detected", "demux", "Detected file format"},
    {"decoder opening", "vd", "Opening decoder"},
    {"decoder opened", "vd", "Selected codec"},
    {"first frame decoded", "vd", "Decoder format"},
    {"video output configured", "cplayer", "VO: ["},
    {"frame shown (mpv)", "cplayer", "first video frame after restart shown"},
    {"restart complete", "cplayer", "playback restart complete"},
};

// The marks of the start of `url` in `log` (from its loadfile on; from the
// log's start when there is none, as for a file given on mpv's command
// line), each in ms as `zeroMs` + the line's time.
inline std::map<QString, double> fileStartPoints(const MpvLog &log, const QString &url, double zeroMs)
{
    std::map<QString, double> points;
    size_t from = 0;
    if (const auto loadfile = log.find(u"cplayer", u"Run command: loadfile", 0, url)) {
        from = *loadfile;
        points[QString::fromLatin1(fileStartMarks[0].name)] = zeroMs + log.lines()[from].seconds * 1000.0;
    }
    for (const LogMark &mark : fileStartMarks) {
        if (points.count(QString::fromLatin1(mark.name)))
            continue;
        const auto at = log.find(QString::fromLatin1(mark.module), QString::fromLatin1(mark.prefix), from);
        if (!at)
            continue;
        points[QString::fromLatin1(mark.name)] = zeroMs + log.lines()[*at].seconds * 1000.0;
        from = *at;
    }
    return points;
}

} // namespace telvora::bench::player
