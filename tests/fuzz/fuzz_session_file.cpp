// The stored session: any content of session.json, read as the program reads
// it at start-up (tokens in clear or protected; the key lives in the key file,
// never in a desktop keyring). A blank file is no session, anything else is a
// session or a typed refusal, and a session that was read, written and read
// again is the same session.

#include "FuzzSupport.h"

#include "model/JsonReader.h"
#include "platform/TokenProtector.h"
#include "service/session/SessionStorageService.h"
#include "support/TaskRunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

using namespace telvora;

namespace {

// Never destroyed: Qt objects must not outlive Qt's own statics at exit.
QCoreApplication *app = nullptr;
QTemporaryDir *dataRoot = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::quietLogs();
    app = new QCoreApplication(*argc, *argv);
    dataRoot = new QTemporaryDir();
    if (!dataRoot->isValid())
        std::abort();
    std::atexit([] { dataRoot->remove(); });
    qputenv("APPDATA", dataRoot->path().toLocal8Bit());
    platform::TokenProtector::setKeyringEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray content = fuzz::bytes(data, size);
    {
        QFile file(SessionStorageService::sessionFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            std::abort();
    }

    SessionStorageService store;
    std::optional<AuthSessionModel> session;
    try {
        session = test::runTask(store.read());
    } catch (const ParseError &e) {
        FUZZ_CHECK(!e.message().isEmpty(), "a ParseError without text");
        return 0;
    } catch (const platform::TokenProtectionError &) {
        return 0;
    }
    FUZZ_CHECK(session.has_value() == !content.trimmed().isEmpty(),
               "a blank file gave a session, or a written one gave none");
    if (!session)
        return 0;

    try {
        FUZZ_CHECK(test::runTask(store.write(*session)), "writing a session read from disk failed");
        const std::optional<AuthSessionModel> again = test::runTask(store.read());
        FUZZ_CHECK(again.has_value() && *again == *session, "a written session reads back different");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        FUZZ_CHECK(false, "a session read from disk cannot be written and read back");
    }
    return 0;
}
