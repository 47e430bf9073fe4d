// The gateway's message rules and error mapping, without a network.

#include "ApiTestSupport.h"

#include "service/api/ApiHandler.h"
#include "service/api/ReplyFailure.h"

#include <QTest>

using namespace telvora;
using namespace telvora::test;

// Checks the pure functions of ApiHandler by table: what text of a gateway message may be shown,
// which exception a failure is turned into, and how JSON text is decoded. Each "_data" slot fills
// rows of input and expected result, and the slot of the same name fetches one row at a time and
// compares. The calls run under an ApiLogCapture, so the "telvora.api" lines they write are tested
// as strictly as their results, including the rule that some paths write nothing. The capture
// keeps its lines in static storage, so each test makes its own and empties it through taken().
class ApiHandlerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a data slot with its test by name alone, so the two must be renamed together.
    void sanitize_data();
    void sanitize();
    void processCatch_data();
    void processCatch();
    // Has no data slot and therefore runs once.
    void apiExceptionPassesUnchanged();
    void decodeJson_data();
    void decodeJson();
};

void ApiHandlerTest::sanitize_data()
{
    // Rows below must stream their values in this order and with exactly these types; QFETCH in
    // the test looks them up by name and type.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("hidden"); // a "Mensagem tecnica ocultada da UI" line is written

    const QString internal = QString::fromLatin1(apiMessage::technicalHidden);
    // Every marker, written in capitals inside an ordinary sentence.
    const char *markers[] = {"sqlstate",     "pdoexception", "undefined column",
                             "syntax error", "select ",      " from ",
                             " where ",      "insert into",  "update ",
                             "delete from",  "mariadb",      "postgres",
                             "mysql",        "stack trace",  "internal server error"};
    // The marker is glued between two words without added blanks, so matching has to be by
    // substring: "sqlstate" gives "Falha ao salvarSQLSTATEx no perfil", while " from " brings its
    // own blanks and gives "Falha ao salvar FROM x no perfil". Upper case proves that the search
    // ignores case.
    for (const char *marker : markers) {
        const QString message = QStringLiteral("Falha ao salvar") + QString::fromLatin1(marker).toUpper()
            + QStringLiteral("x no perfil");
        QTest::addRow("marker '%s' in capitals", marker) << message << internal << true;
    }
    QTest::newRow("marker in mixed case")
        << QStringLiteral("Erro: Sql Syntax Error perto de 'x'") << internal << true;
    QTest::newRow("marker in lower case")
        << QStringLiteral("sqlstate[42S22]: column not found") << internal << true;
    // The marker is " where " with a blank on both sides, and this sentence supplies both.
    QTest::newRow("where as a capital word")
        << QStringLiteral("Consulta falhou WHERE id = 3") << internal << true;

    // From here on the rows hold near misses that must be shown. The marker "update " ends in a
    // blank, but here a full stop follows the word.
    QTest::newRow("update without a following blank")
        << QStringLiteral("Necessario update.") << QStringLiteral("Necessario update.") << false;
    QTest::newRow("updated") << QStringLiteral("Perfil updated") << QStringLiteral("Perfil updated") << false;
    // "Selecione" has "i" after "selec", so it never reaches the "t" of the marker "select ".
    QTest::newRow("select inside a word")
        << QStringLiteral("Selecione um perfil") << QStringLiteral("Selecione um perfil") << false;
    // Trimmed or not, this text ends right after "from", so the closing blank of " from " is not
    // there.
    QTest::newRow("from without a trailing blank")
        << QStringLiteral("Convite enviado from") << QStringLiteral("Convite enviado from") << false;
    QTest::newRow("ordinary message keeps its case, trimmed")
        << QStringLiteral("  \tSenha INCORRETA.\n ") << QStringLiteral("Senha INCORRETA.") << false;
    // What is shown is plain text on one line, of bounded length.
    QTest::newRow("line breaks and tabs become blanks")
        << QStringLiteral("Senha\nincorreta.\tTente\r\nde novo")
        << QStringLiteral("Senha incorreta. Tente  de novo") << false;
    // These characters are removed, not replaced by blanks, or "Sen" and "ha" would come apart.
    // Only the escape character itself goes; the printable "[31m" after it stays.
    QTest::newRow("control characters go")
        << (QStringLiteral("Sen") + QChar(0) + QStringLiteral("ha") + QChar(0x1B) + QStringLiteral("[31m ")
            + QChar(0x7F) + QChar(0x9B) + QStringLiteral("errada"))
        << QStringLiteral("Senha[31m errada") << false;
    // Direction characters also vanish without leaving a blank; the two blanks in the result are
    // those written in the input.
    QTest::newRow("direction overrides, isolates and marks go")
        << (QChar(0x202E) + QStringLiteral("odacolb ") + QChar(0x202C) + QChar(0x2066)
            + QStringLiteral("perfil") + QChar(0x2069) + QChar(0x200F) + QChar(0x200E) + QChar(0x202A)
            + QChar(0x202B) + QChar(0x202D) + QChar(0x2067) + QChar(0x2068) + QChar(0x061C)
            + QStringLiteral(" ok"))
        << QStringLiteral("odacolb perfil ok") << false;
    // The two separators count as line breaks and become blanks, whereas the byte order mark is
    // dropped.
    QTest::newRow("line and paragraph separators, byte order mark")
        << (QChar(0xFEFF) + QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029)
            + QStringLiteral("c"))
        << QStringLiteral("a b c") << false;
    // Nothing visible is left after cleaning, so the general failure text is shown. No technical
    // text was hidden, hence no log line.
    QTest::newRow("only controls and marks")
        << (QString(QChar(0x202E)) + QChar(1) + QStringLiteral("\n") + QChar(0x200F))
        << QString::fromLatin1(apiMessage::operationFailed) << false;
    // The marker only appears once U+200E is gone, so the search has to see the cleaned text.
    // Searching the raw message would let "SQL", mark, "STATE" through to the user.
    QTest::newRow("marker split by a hidden character")
        << (QStringLiteral("erro SQL") + QChar(0x200E) + QStringLiteral("STATE 42")) << internal << true;
    QTest::newRow("accents and other scripts kept")
        << (QStringLiteral("Op") + QChar(0xE7) + QChar(0xE3) + QStringLiteral("o ") + QChar(0x05E9)
            + QChar(0x05DC) + QChar(0x05D5) + QChar(0x05DD) + QStringLiteral(" ")
            + QString::fromUcs4(U"\U0001F600"))
        << (QStringLiteral("Op") + QChar(0xE7) + QChar(0xE3) + QStringLiteral("o ") + QChar(0x05E9)
            + QChar(0x05DC) + QChar(0x05D5) + QChar(0x05DD) + QStringLiteral(" ")
            + QString::fromUcs4(U"\U0001F600"))
        << false;
    // Lengths are counted in UTF-16 code units, as QString does. A text of exactly the limit stays
    // whole.
    const qsizetype longest = ApiHandler::maxShownMessageLength;
    QTest::newRow("at the length limit")
        << QString(longest, QLatin1Char('a')) << QString(longest, QLatin1Char('a')) << false;
    // The ellipsis takes one place of the limit: limit - 1 letters plus the ellipsis make exactly
    // the limit.
    QTest::newRow("longer: cut, with an ellipsis")
        << QString(longest * 40, QLatin1Char('a')) << (QString(longest - 1, QLatin1Char('a')) + QChar(0x2026))
        << false;
    // The emoji takes two code units, at positions limit - 2 and limit - 1. Keeping limit - 1
    // units would leave its first half alone, so the whole pair is dropped and the result is one
    // unit shorter than the limit.
    QTest::newRow("cut never splits a surrogate pair")
        << (QString(longest - 2, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600") + QStringLiteral("bcd"))
        << (QString(longest - 2, QLatin1Char('a')) + QChar(0x2026)) << false;
    // A null QString gets the same fallback as one made only of blanks.
    QTest::newRow("empty") << QString() << QString::fromLatin1(apiMessage::operationFailed) << false;
    QTest::newRow("blanks and line breaks")
        << QStringLiteral("  \n\t \r\n") << QString::fromLatin1(apiMessage::operationFailed) << false;
}

void ApiHandlerTest::sanitize()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(bool, hidden);

    // Must exist before the call, because its constructor switches the debug lines on and starts
    // with an empty list.
    ApiLogCapture log;
    QCOMPARE(ApiHandler::_sanitizeGatewayMessage(QStringLiteral("player_login"), message), shown);
    QStringList expected;
    // The log keeps the full text in its original case, without outer blanks and without the
    // hidden mark. When nothing is hidden the list stays empty, and matches() then fails on any
    // captured line.
    if (hidden)
        expected << QStringLiteral("Mensagem tecnica ocultada da UI: ")
                + message.trimmed().remove(QChar(0x200E));
    QString why;
    QVERIFY2(ApiLogCapture::matches(log.taken(), QStringLiteral("player_login"), expected, &why),
             qPrintable(why));
}

void ApiHandlerTest::processCatch_data()
{
    QTest::addColumn<QString>("error");  // which error is thrown
    // Rows of the other kinds pass 0 here, which the test does not read.
    QTest::addColumn<int>("replyError"); // for "reply": the QNetworkReply error code
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("log");

    const QString connection = QStringLiteral("ApiConnectionException");
    const QString noConnection = QString::fromLatin1(apiMessage::noConnection);
    const QString plain = QStringLiteral("ApiException");
    const QString unexpected = QString::fromLatin1(apiMessage::unexpectedFailure);

    QTest::newRow("socket error") << "socket" << 0 << connection << noConnection
                                  << "Falha de rede: Connection refused";
    QTest::newRow("time-out") << "timeout" << 0 << connection
                              << QString::fromLatin1(apiMessage::answerTimedOut)
                              << "Timeout: no answer within 20000 ms";
    QTest::newRow("format error") << "format" << 0 << "ApiContractException"
                                  << QString::fromLatin1(apiMessage::invalidFormat)
                                  << "JSON invalido: illegal value at offset 0";
    // The context "at the test" follows the error text after a line break, and only for errors
    // without a mapping of their own; the socket, time-out and format rows above expect no
    // context.
    QTest::newRow("other std::exception")
        << "runtime" << 0 << plain << unexpected << "Erro nao mapeado: boom\nat the test";
    QTest::newRow("not a std::exception")
        << "nonstd" << 0 << plain << unexpected << "Erro nao mapeado: unknown error\nat the test";

    // The failures of a reply that ended without an HTTP answer.
    const struct {
        const char *name;
        QNetworkReply::NetworkError code;
        bool socket;
    } replies[] = {
        {"connection refused", QNetworkReply::ConnectionRefusedError, true},
        {"closed by the peer", QNetworkReply::RemoteHostClosedError, true},
        {"failed name look-up", QNetworkReply::HostNotFoundError, true},
        {"socket time-out", QNetworkReply::TimeoutError, true},
        {"network down", QNetworkReply::TemporaryNetworkFailureError, true},
        {"proxy refused", QNetworkReply::ProxyConnectionRefusedError, true},
        {"TLS handshake", QNetworkReply::SslHandshakeFailedError, false},
        {"protocol failure", QNetworkReply::ProtocolFailure, false},
        {"unknown scheme", QNetworkReply::ProtocolUnknownError, false},
        {"too many redirects", QNetworkReply::TooManyRedirectsError, false},
        {"cancelled", QNetworkReply::OperationCanceledError, false},
    };
    // The socket flag picks all three expectations together. "connection refused" expects
    // ApiConnectionException, the no-connection message and "Falha de rede: reply text";
    // "cancelled" expects a plain ApiException, the unexpected-failure message and a log text that
    // includes the context.
    for (const auto &r : replies) {
        QTest::addRow("reply: %s", r.name)
            << "reply" << int(r.code) << (r.socket ? connection : plain)
            << (r.socket ? noConnection : unexpected)
            << (r.socket ? QStringLiteral("Falha de rede: reply text")
                         : QStringLiteral("Erro nao mapeado: reply text\nat the test"));
    }
}

void ApiHandlerTest::processCatch()
{
    QFETCH(QString, error);
    QFETCH(int, replyError);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, log);

    std::exception_ptr caught;
    try {
        if (error == QLatin1String("socket"))
            throw GatewaySocketError("Connection refused");
        if (error == QLatin1String("timeout"))
            throw GatewayTimeoutError("no answer within 20000 ms");
        if (error == QLatin1String("format"))
            throw GatewayFormatError("illegal value at offset 0");
        if (error == QLatin1String("runtime"))
            throw std::runtime_error("boom");
        if (error == QLatin1String("reply"))
            throwReplyFailure(QNetworkReply::NetworkError(replyError), QStringLiteral("reply text"));
        // Reached by the "nonstd" row, and also by a misspelled error name or a
        // throwReplyFailure() that returns. In those cases the row fails, since its expected log
        // text is not "unknown error".
        throw 42;
    } catch (...) {
        // The exception_ptr keeps the exception alive after the catch block ends, so it can be
        // handed to processCatch() below.
        caught = std::current_exception();
    }

    // Installed after the throw, so only lines written by the mapping itself are counted.
    ApiLogCapture capture;
    const std::exception_ptr mapped = ApiHandler::processCatch(caught, QStringLiteral("at the test"),
                                                               QStringLiteral("player_catalog_listar"));
    QCOMPARE(apiKind(mapped), kind);
    QCOMPARE(Failure::of(mapped).message(), message);
    const QStringList lines = capture.taken();
    // One logged message is one entry, even when its text contains the line break before the
    // context.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(), QStringLiteral("[API][player_catalog_listar] ") + log);
}

void ApiHandlerTest::apiExceptionPassesUnchanged()
{
    const std::exception_ptr original = std::make_exception_ptr(
        ApiBusinessException(QStringLiteral("Senha incorreta.")));
    ApiLogCapture capture;
    const std::exception_ptr mapped = ApiHandler::processCatch(original, QString(),
                                                               QStringLiteral("player_login"));
    // Equal pointers mean the very same exception object, so a copy or a new wrapper of the same
    // type and text would fail here.
    QVERIFY(mapped == original);
    QCOMPARE(apiKind(mapped), QStringLiteral("ApiBusinessException"));
    QCOMPARE(Failure::of(mapped).message(), QStringLiteral("Senha incorreta."));
    QVERIFY(capture.taken().isEmpty());
}

void ApiHandlerTest::decodeJson_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Invalid rows carry 0, which is also the value of QJsonValue::Null, so "valid" and not this
    // column tells them apart.
    QTest::addColumn<int>("type"); // QJsonValue::Type when valid

    QTest::newRow("object") << "{\"a\":1}" << true << int(QJsonValue::Object);
    QTest::newRow("array") << " [1, 2] " << true << int(QJsonValue::Array);
    QTest::newRow("number") << "1" << true << int(QJsonValue::Double);
    QTest::newRow("text") << "\"x\"" << true << int(QJsonValue::String);
    QTest::newRow("boolean") << "true" << true << int(QJsonValue::Bool);
    QTest::newRow("null") << "null" << true << int(QJsonValue::Null);
    QTest::newRow("scalar between blanks") << "\n 42 \t" << true << int(QJsonValue::Double);
    // Between brackets this would parse as an array of two elements, so a decoder that wraps
    // scalars that way has to reject it explicitly.
    QTest::newRow("two scalars") << "1, 2" << false << 0;
    QTest::newRow("two scalars without comma") << "1 2" << false << 0;
    QTest::newRow("a word") << "oops" << false << 0;
    QTest::newRow("html") << "<html></html>" << false << 0;
    QTest::newRow("cut-off object") << "{\"a\":" << false << 0;
    // Wrapping this in brackets gives "[1],[2]", two arrays instead of one value, and it must be
    // refused too.
    QTest::newRow("bracket games") << "1],[2" << false << 0;
    QTest::newRow("trailing comma") << "[1,]" << false << 0;
}

void ApiHandlerTest::decodeJson()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, type);

    ApiLogCapture capture;
    // Successful decoding has to be silent, so the branch ends before the checks on the error
    // line.
    if (valid) {
        QCOMPARE(int(ApiHandler::_decodeJson(QStringLiteral("e"), text).type()), type);
        QVERIFY(capture.taken().isEmpty());
        return;
    }
    // Passes only if exactly this kind of exception leaves the call; the log line is written as
    // well, not in its place.
    QVERIFY_THROWS_EXCEPTION(GatewayFormatError, ApiHandler::_decodeJson(QStringLiteral("e"), text));
    const QStringList lines = capture.taken();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("[API][e] Falha ao decodificar JSON: ")),
             qPrintable(lines.first()));
    // The decoder's message, never the text being decoded.
    if (text.trimmed().size() > 2)
        QVERIFY2(!lines.first().contains(text.trimmed()), qPrintable(lines.first()));
}

// Runs the slots with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(ApiHandlerTest)
#include "tst_apihandler.moc"
