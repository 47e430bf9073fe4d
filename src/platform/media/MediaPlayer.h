#pragma once

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>

namespace telvora::platform {

// What the player screen uses of its media player: the operations it sends
// and the five state streams it follows (playing, buffering, position,
// duration, volume), whether the current file failed, plus the subtitle text
// and the video's size for the view that draws them. The streams are signals carrying the new value, emitted
// on the UI thread only when the value changed.
//
// One instance per player screen, owned by it; dispose() ends it for good
// (every operation afterwards does nothing, awaits complete with false).
class MediaPlayer : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QObject::QObject;
    ~MediaPlayer() override;

    // Opens `address` and starts playing it at once. Completes with true
    // once the player has taken the address (not once it plays), with false
    // when it refused it.
    virtual QCoro::Task<bool> open(QString address) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Completes with false when the player refused the seek.
    virtual QCoro::Task<bool> seek(std::chrono::milliseconds position) = 0;
    virtual void setRate(double rate) = 0;
    // 0..100.
    virtual void setVolume(double volume) = 0;
    // Sets one of the player's properties to a text value; false when refused.
    virtual QCoro::Task<bool> setPlayerProperty(QByteArray name, QByteArray value) = 0;
    virtual void stop() = 0;
    virtual void dispose() = 0;

    virtual bool playing() const = 0;
    virtual bool buffering() const = 0;
    virtual std::chrono::milliseconds position() const = 0;
    // Zero while unknown.
    virtual std::chrono::milliseconds duration() const = 0;
    virtual double volume() const = 0;
    // The current file could not be opened or broke off with an error (the
    // buffering stream cannot tell: the player waits for nothing more). False
    // again once another file starts.
    virtual bool failed() const = 0;
    // The current subtitle's text; empty without one.
    virtual QString subtitleText() const = 0;
    // The video's display size; empty until the video has one.
    virtual QSize videoSize() const = 0;

Q_SIGNALS:
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void positionChanged(std::chrono::milliseconds position);
    void durationChanged(std::chrono::milliseconds duration);
    void volumeChanged(double volume);
    void failedChanged(bool failed);
    void subtitleTextChanged();
    void videoSizeChanged();
};

} // namespace telvora::platform
