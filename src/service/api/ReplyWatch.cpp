#include "service/api/ReplyWatch.h"

#include "core/Clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <climits>
#include <utility>

namespace telvora {

namespace {

int msCount(std::chrono::milliseconds ms)
{
    return static_cast<int>(std::clamp<qint64>(ms.count(), 0, INT_MAX));
}

} // namespace

void ExchangeClientClose::operator()(QNetworkAccessManager *client) const
{
    client->deleteLater();
}

ReplyWatch::ReplyWatch(QNetworkReply *reply, const ReplyLimits &limits, QObject *parent, Reader reader)
    : QObject(parent)
    , m_reply(reply)
    , m_timer(Clock::instance().createTimer(this))
    , m_connectMs(msCount(limits.connect))
    , m_headMs(msCount(limits.head))
    , m_idleMs(msCount(limits.bodyIdle))
    , m_maxBytes(limits.maxBytes)
    , m_reader(std::move(reader))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        switch (m_phase) {
        case Phase::Connecting: settle(Outcome::ConnectTimedOut); break;
        case Phase::Waiting: settle(Outcome::HeadTimedOut); break;
        case Phase::Body: settle(Outcome::BodyStalled); break;
        }
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        boundReadAhead(true);
        if (m_phase != Phase::Connecting)
            return;
        m_phase = Phase::Waiting;
        m_timer->start(m_headMs);
    });
    // Qt follows it with a request of its own, perhaps over a new connection.
    connect(reply, &QNetworkReply::redirected, this, [this] {
        m_phase = Phase::Connecting;
        m_body.clear();
        m_timer->start(m_connectMs);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (m_phase != Phase::Body && status.isValid() && !followsRedirect(status))
            beginBody();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        if (reachBody() && takeIn() && m_phase == Phase::Body)
            m_timer->start(m_idleMs);
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
        if (reachBody() && takeIn())
            settle(Outcome::Finished);
    });
    if (reply->isFinished()) {
        if (reachBody() && takeIn())
            settle(Outcome::Finished);
    } else {
        m_timer->start(m_connectMs);
        // Made after the phase timer, so that of two limits due at once the
        // phase's fires first.
        if (limits.whole != ReplyLimits::noDeadline) {
            m_deadline = Clock::instance().createTimer(this);
            m_deadline->setSingleShot(true);
            connect(m_deadline, &ClockTimer::timeout, this, [this] { settle(Outcome::DeadlinePassed); });
            m_deadline->start(msCount(limits.whole));
        }
    }
}

// Without a bound Qt's network thread reads ahead as fast as the peer sends
// and hands the data over in one piece when this thread gets to it: a fast
// server could fill memory before anything here sees a byte. Qt passes the
// bound on only once a request is under way, so it is given again for the
// request of every redirect.
void ReplyWatch::boundReadAhead(bool again)
{
    if (again || m_reply->readBufferSize() != replyReadAheadBytes)
        m_reply->setReadBufferSize(replyReadAheadBytes);
}

// A head that Qt answers with a request to the new address instead of
// handing it over; the redirected() signal follows it.
bool ReplyWatch::followsRedirect(const QVariant &status) const
{
    switch (status.toInt()) {
    case 301:
    case 302:
    case 303:
    case 305:
    case 307:
    case 308: break;
    default: return false;
    }
    const QVariant asked = m_reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    int policy = QNetworkRequest::NoLessSafeRedirectPolicy;
    if (asked.isValid())
        policy = asked.toInt();
    else if (m_reply->manager())
        policy = m_reply->manager()->redirectPolicy();
    return policy != QNetworkRequest::ManualRedirectPolicy && m_reply->hasRawHeader("Location");
}

// Body data or the end has come: the head is seen first if it was not yet
// (one that looked like a redirect Qt would follow). False once settled.
bool ReplyWatch::reachBody()
{
    if (m_phase == Phase::Body || !m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return !m_outcome;
    return beginBody();
}

// The final answer's head has come. False once the watch has been settled.
bool ReplyWatch::beginBody()
{
    boundReadAhead(false);
    m_phase = Phase::Body;
    if (m_reader.head && m_reader.head(*m_reply) == Take::Enough) {
        settle(Outcome::Stopped);
        return false;
    }
    if (!m_reader.body) {
        // An announced length over the cap is refused before a byte of it is read.
        const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > m_maxBytes) {
            settle(Outcome::TooLarge);
            return false;
        }
        if (announced.isValid() && announced.toLongLong() > 0)
            m_body.reserve(announced.toLongLong());
    }
    m_timer->start(m_idleMs);
    return true;
}

// Moves what the reply holds into the body, or hands it to the reader. False
// once the watch has been settled.
bool ReplyWatch::takeIn()
{
    if (m_outcome)
        return false;
    if (m_reader.body) {
        const QByteArray piece = m_reply->readAll();
        if (!piece.isEmpty() && m_reader.body(piece) == Take::Enough) {
            settle(Outcome::Stopped);
            return false;
        }
        return true;
    }
    if (m_reply->bytesAvailable() > m_maxBytes - m_body.size()) {
        settle(Outcome::TooLarge);
        return false;
    }
    m_body += m_reply->readAll();
    return true;
}

void ReplyWatch::settle(Outcome outcome)
{
    if (m_outcome)
        return;
    m_outcome = outcome;
    m_timer->stop();
    if (m_deadline)
        m_deadline->stop();
    disconnect(m_reply, nullptr, this, nullptr);
    if (outcome != Outcome::Finished) {
        // Deleted rather than aborted: Qt may already have failed the reply
        // (an error status whose whole body has come) in a signal still on
        // its way here, and an abort before that signal makes it complain.
        m_reply->deleteLater();
        m_body.clear();
    }
    // Resuming runs the rest of the exchange; nothing of this object is used after it.
    if (auto waiting = std::exchange(m_waiting, {}))
        waiting.resume();
}

} // namespace telvora
