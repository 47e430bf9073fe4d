#pragma once

// A desktop keyring for tests: it holds one key, answers at once or only when
// the test lets it (an unlock prompt nobody has answered yet), and counts the
// calls it gets. Installed with TokenProtector::setKeyring.

#include "platform/TokenProtector.h"

#include <QByteArray>
#include <QList>

#include <QCoroTask>

// After the Qt headers: moc cannot parse <coroutine> when it comes first.
#include "core/Completion.h"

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

    QCoro::Task<Read> readKey() override
    {
        ++reads;
        co_await turn();
        co_return Read{answer, answer == Answer::found ? key : QByteArray()};
    }

    QCoro::Task<bool> writeKey(QByteArray newKey) override
    {
        ++writes;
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

} // namespace telvora::test
