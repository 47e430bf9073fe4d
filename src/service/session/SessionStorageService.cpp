/*
 * Turns a session into a JSON file and back, with the tokens passing through the platform's
 * protector on the way. Writing protects the non-empty tokens, asks the caller whether the result
 * is still wanted and only then replaces the file. Reading checks size and JSON form first, undoes
 * the protection when the file is marked for it and leaves the remaining checks to the model. Both
 * directions skip empty tokens and pair the others by position in two parallel lists, so those
 * lists must grow together.
 */
#include "service/session/SessionStorageService.h"

#include "model/JsonReader.h"
#include "platform/DataFolders.h"
#include "platform/TokenProtector.h"
#include "service/session/SessionFileError.h"
#include "core/JsonBytes.h"

#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>

namespace telvora {

namespace {

Q_LOGGING_CATEGORY(lcStore, "telvora.session")

const QString accessKey = QStringLiteral("access_token");
const QString refreshKey = QStringLiteral("refresh_token");
// read() treats the tokens as protected only when this key holds the boolean true; a missing key,
// a number or a text leaves them as they are.
const QString protectedKey = QStringLiteral("tokens_protected");

} // namespace

SessionStorageService::~SessionStorageService() = default;

QString SessionStorageService::sessionFile()
{
    const QString folder = platform::appDataFolder();
    if (!platform::ensurePrivateFolder(folder))
        throw SessionFileError(QStringLiteral("Nao foi possivel criar a pasta de dados %1.").arg(folder));
    return platform::joinPath(folder, QStringLiteral("session.json"));
}

bool SessionStorageService::isWaitingForKey() const
{
    return platform::TokenProtector::isWaitingForKey();
}

QCoro::Task<std::optional<AuthSessionModel>> SessionStorageService::read()
{
    // sessionFile() makes sure the folder exists, so even a first start without any session can
    // throw here when the folder cannot be created.
    QFile file(sessionFile());
    if (!file.exists())
        co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw SessionFileError(
            QStringLiteral("Nao foi possivel ler a sessao salva: %1").arg(file.errorString()));
    // One byte past the cap tells an oversized file from one that just fits.
    const QByteArray content = file.read(maxFileBytes + 1);
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed)
        throw SessionFileError(
            QStringLiteral("Nao foi possivel ler a sessao salva: %1").arg(file.errorString()));
    if (content.size() > maxFileBytes)
        throw ParseError(QStringLiteral("Sessao salva danificada: o arquivo excede 1 MiB."));
    if (content.trimmed().isEmpty())
        co_return std::nullopt;

    const JsonBytes doc = readJsonBytes(content);
    // Broken JSON is thrown as an error and not taken for "no session", so a caller can tell a
    // damaged file from a signed-out user.
    if (doc.status != JsonBytes::Status::value)
        throw ParseError(QStringLiteral("Sessao salva ilegivel: %1").arg(doc.error.errorString()));
    if (!doc.isObject())
        throw ParseError(QStringLiteral("Sessao salva ilegivel: o arquivo nao contem um objeto JSON."));
    QJsonObject object = doc.value.toObject();

    if (object.value(protectedKey) == QJsonValue(true)) {
        // Only non-empty texts were protected; anything else is left for the
        // model's rules to judge.
        QStringList keys;
        QList<QByteArray> blobs;
        for (const QString &key : {accessKey, refreshKey}) {
            const QJsonValue v = object.value(key);
            if (!v.isString() || v.toString().isEmpty())
                continue;
            // Decoding is strict: one wrong character fails the whole token. toLatin1 turns
            // characters outside Latin-1 into '?', which is not in the Base64 alphabet, so those
            // are refused as well.
            const auto decoded = QByteArray::fromBase64Encoding(
                v.toString().toLatin1(),
                QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw ParseError(QStringLiteral("Sessao salva ilegivel: token protegido invalido."));
            // Key and blob are appended together, after the checks, so plain[i] belongs to
            // keys[i]. With an empty access token the lists hold just the refresh token, at index
            // 0.
            keys.append(key);
            blobs.append(decoded.decoded);
        }
        const QList<QByteArray> plain = co_await platform::TokenProtector::unprotect(blobs);
        for (qsizetype i = 0; i < keys.size(); ++i)
            object.insert(keys[i], QString::fromUtf8(plain[i]));
    }
    co_return AuthSessionModel::fromJson(object);
}

// The arguments are taken by value because the coroutine uses them after its first wait, when a
// caller's own objects may be gone.
QCoro::Task<bool> SessionStorageService::write(AuthSessionModel session, std::function<bool()> stillWanted)
{
    OrderedJson json = session.toJson();
    QStringList keys;
    QList<QByteArray> secrets;
    for (const auto &[key, token] :
         {std::pair{accessKey, session.accessToken}, {refreshKey, session.refreshToken}}) {
        // A skipped token keeps the empty text that toJson gave it.
        if (token.isEmpty())
            continue;
        keys.append(key);
        secrets.append(token.toUtf8());
    }
    if (!secrets.isEmpty()) {
        const QList<QByteArray> blobs = co_await platform::TokenProtector::protect(secrets);
        // toBase64 uses the standard alphabet that read() expects: the bytes 01 02 03 become
        // "AQID".
        for (qsizetype i = 0; i < keys.size(); ++i)
            json.insert(keys[i], QString::fromLatin1(blobs[i].toBase64()));
    }
    // Set even when both tokens are empty; read() skips empty texts, so such a file still loads.
    json.insert(protectedKey, true);

    // Nothing below waits, so on the one thread no sign-out can slip in between this answer and
    // the replacement of the file.
    if (stillWanted && !stillWanted())
        co_return false;

    // QSaveFile writes to a temporary file and renames it in commit(). The chain below stops at
    // its first failure, before commit(), and the old file then stays. Permissions are set before
    // the content goes in, so the tokens are not written under a wider mode.
    QSaveFile file(sessionFile());
    const QByteArray content = json.toJson();
    // Owner-only whatever the mask or an older file's mode says.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(content) != content.size() || !file.flush() || !file.commit()) {
        qCWarning(lcStore) << "session not written:" << file.errorString();
        throw SessionFileError(
            QStringLiteral("Nao foi possivel gravar a sessao: %1").arg(file.errorString()));
    }
    co_return true;
}

QCoro::Task<> SessionStorageService::clear()
{
    // A missing file counts as cleared, so calling this twice in a row succeeds.
    QFile file(sessionFile());
    if (file.exists() && !file.remove())
        throw SessionFileError(
            QStringLiteral("Nao foi possivel apagar a sessao salva: %1").arg(file.errorString()));
    co_return;
}

} // namespace telvora
