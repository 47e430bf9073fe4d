#pragma once

// A desktop keyring for tests: it holds one key, answers at once or only when
// the test lets it (an unlock prompt nobody has answered yet), and counts the
// calls it gets. Installed with TokenProtector::setKeyring.

#include "platform/TokenProtector.h"
#include "support/TaskRunner.h"

#include <QByteArray>
#include <QList>

#include <QCoroTask>

// After the Qt headers: moc cannot parse <coroutine> when it comes first.
#include "core/Completion.h"

#include <memory>
#include <optional>

namespace telvora::test {

class FakeKeyring : public platform::TokenKeyring
{
public:
    // What a read answers; `key` when found.
    Answer answer = Answer::missing;
    QByteArray key;
    // False: writes are refused.
    bool acceptsWrites = true;
    // True: every call waits until answerHeldCalls().
    bool holdAnswers = false;

    int reads = 0;
    int writes = 0;
    // Calls begun and not yet answered.
    int activeCalls = 0;

    QCoro::Task<Read> readKey() override
    {
        ++reads;
        const Active active(this);
        co_await turn();
        co_return Read{answer, answer == Answer::found ? key : QByteArray()};
    }

    QCoro::Task<bool> writeKey(QByteArray newKey) override
    {
        ++writes;
        const Active active(this);
        co_await turn();
        if (!acceptsWrites)
            co_return false;
        answer = Answer::found;
        key = newKey;
        co_return true;
    }

    int heldCalls() const { return int(m_held.size()); }
    // Lets every held call answer (from the event loop) and stops holding.
    void answerHeldCalls()
    {
        holdAnswers = false;
        for (Completion held : std::exchange(m_held, {}))
            held.complete();
    }

private:
    struct Active {
        explicit Active(FakeKeyring *k)
            : keyring(k)
        {
            ++keyring->activeCalls;
        }
        ~Active() { --keyring->activeCalls; }
        FakeKeyring *keyring;
    };

    Completion turn()
    {
        Completion c;
        if (holdAnswers)
            m_held.append(c);
        else
            c.complete();
        return c;
    }

    QList<Completion> m_held;
};

// At the end of a test, answers what a held keyring never answered and lets
// the lookups waiting on it finish: a lookup left waiting holds the keyring,
// and the keyring its waiting call, for ever.
class HeldCallsAnswered
{
public:
    explicit HeldCallsAnswered(std::shared_ptr<FakeKeyring> keyring)
        : m_keyring(std::move(keyring))
    {
    }
    ~HeldCallsAnswered()
    {
        m_keyring->answerHeldCalls();
        spinUntil([this] { return m_keyring->activeCalls == 0; }, 5000);
    }
    HeldCallsAnswered(const HeldCallsAnswered &) = delete;
    HeldCallsAnswered &operator=(const HeldCallsAnswered &) = delete;

private:
    std::shared_ptr<FakeKeyring> m_keyring;
};

} // namespace telvora::test
