#pragma once

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace telvora {

class ClockTimer;

// How far Qt's network thread may read an answer ahead of the code that takes
// it in: no piece handed over is larger than this.
inline constexpr qint64 replyReadAheadBytes = 1024 * 1024;

// Ends one exchange's HTTP client: the manager goes on the next turn of the
// event loop with its replies and its connection cache, and every connection
// with them (a reply deleted before it finished drops its own). Deferred
// because an exchange usually ends inside a signal of one of the manager's
// own replies.
struct ExchangeClientClose {
    void operator()(QNetworkAccessManager *client) const;
};
// The HTTP client of one exchange, force-closed when it goes.
using ExchangeClient = std::unique_ptr<QNetworkAccessManager, ExchangeClientClose>;

// The limits of one exchange: one per phase, and one over the whole of it,
// since a peer that sends a byte now and then never trips the idle limit.
struct ReplyLimits {
    // For an exchange bounded some other way (its caller watches its rate).
    static constexpr std::chrono::milliseconds noDeadline = std::chrono::milliseconds::max();

    std::chrono::milliseconds connect;  // until the request has been sent (again after each redirect)
    std::chrono::milliseconds head;     // from then until the answer's head
    std::chrono::milliseconds bodyIdle; // longest stretch without body data, from the head on
    std::chrono::milliseconds whole;    // from the request to the body's last byte, redirects included
    qint64 maxBytes;                    // the body the watch keeps (unused with a body reader)
};

// Follows one reply to its end under ReplyLimits and takes its body in as it
// arrives, so that an answer over the cap is dropped before more of it is read
// and Qt's read-ahead stays within replyReadAheadBytes. Redirects that Qt
// follows start the connect limit over. Any outcome but Finished lets go of
// the reply at once and deletes it on the next turn of the event loop, which
// drops its connection; until then its head can still be read. A phase's own
// limit that falls due together with the whole deadline is the one reported.
// Awaitable once. Lives under the exchange's client and ends with it; it
// resumes the exchange but never outlives what it watches.
class ReplyWatch final : public QObject
{
public:
    enum class Outcome {
        Finished,        // the reply ended by itself, with or without an error
        ConnectTimedOut, // the request was not sent within the connect limit
        HeadTimedOut,    // no head within the head limit
        BodyStalled,     // the body paused for longer than its idle limit
        DeadlinePassed,  // the exchange as a whole took longer than its deadline
        TooLarge,        // the body kept by the watch would pass maxBytes
        Stopped,         // the reader had enough
    };

    // What a reader wants after a look at the answer.
    enum class Take { More, Enough };

    // Optional: looks at the answer as it comes instead of only at its end.
    struct Reader {
        // Once the final answer's head (its status) is known, before any of
        // its body. Enough ends the watch without reading the body.
        std::function<Take(const QNetworkReply &reply)> head;
        // Each piece of the body as it arrives; the watch then keeps nothing
        // and applies no byte cap (pieces stay within Qt's read-ahead, so the
        // reader bounds what it takes in). Enough ends the watch and drops
        // the connection.
        std::function<Take(const QByteArray &piece)> body;
    };

    ReplyWatch(QNetworkReply *reply, const ReplyLimits &limits, QObject *parent, Reader reader = {});

    // co_await watch->outcome(): how the reply ended, or what ended it.
    struct Awaiter {
        ReplyWatch *watch;
        bool await_ready() const noexcept { return watch->m_outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { watch->m_waiting = waiting; }
        Outcome await_resume() const noexcept { return *watch->m_outcome; }
    };
    Awaiter outcome() { return Awaiter{this}; }

    // The body as read, once the outcome is Finished (empty with a body reader).
    const QByteArray &body() const { return m_body; }

private:
    enum class Phase { Connecting, Waiting, Body };

    void boundReadAhead(bool again);
    bool followsRedirect(const QVariant &status) const;
    bool reachBody();
    bool beginBody();
    bool takeIn();
    void settle(Outcome outcome);

    QNetworkReply *m_reply;
    ClockTimer *m_timer;
    ClockTimer *m_deadline = nullptr;
    const int m_connectMs;
    const int m_headMs;
    const int m_idleMs;
    const qint64 m_maxBytes;
    const Reader m_reader;
    Phase m_phase = Phase::Connecting;
    QByteArray m_body;
    std::optional<Outcome> m_outcome;
    std::coroutine_handle<> m_waiting;
};

} // namespace telvora
