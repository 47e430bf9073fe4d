#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace telvora {

// The server's record of one source's progress, as it confirms it after a
// save or a change of the watched state.
struct PlaybackProgressModel {
    Q_GADGET
    Q_PROPERTY(qint64 positionSeconds MEMBER positionSeconds)
    Q_PROPERTY(qint64 durationSeconds MEMBER durationSeconds)
    Q_PROPERTY(double progressPercent MEMBER progressPercent)
    Q_PROPERTY(QString completedAt READ completedAtText)
    Q_PROPERTY(QString lastPlayedAt MEMBER lastPlayedAt)
    Q_PROPERTY(bool completed READ completed)

public:
    qint64 positionSeconds = 0;
    qint64 durationSeconds = 0;
    double progressPercent = 0;
    std::optional<QString> completedAt;
    QString lastPlayedAt;

    // The answer's own ids (record, account, profile, item, source) must be
    // there, although none of them is kept.
    static PlaybackProgressModel fromJson(const QJsonObject &json);

    // A completion time is present and not empty.
    bool completed() const { return completedAt && !completedAt->isEmpty(); }

    bool operator==(const PlaybackProgressModel &other) const = default;

private:
    QString completedAtText() const { return completedAt.value_or(QString()); }
};

} // namespace telvora
