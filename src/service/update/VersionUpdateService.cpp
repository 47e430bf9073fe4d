/*
 * Fetches the update manifest, compares it with the running release, and downloads, verifies and
 * starts the installer. check() and downloadInstaller() each open their own network client, let a
 * ReplyWatch enforce the limits, and pass every redirect through guardRedirects(). The manifest
 * ends as a decision, while the installer goes to a partial file that takes its final name only
 * after digest and signature pass. A set of running partial files is shared by downloads and
 * clean-up without a lock, so both belong on one thread. runInstallerAndExit() comes last, with
 * the path that downloadInstaller() returned.
 */
#include "service/update/VersionUpdateService.h"

#include "core/AppConfig.h"
#include "core/Clock.h"
#include "model/JsonReader.h"
#include "platform/DataFolders.h"
#include "platform/update/InstallerShell.h"
#include "service/api/ReplyWatch.h"
#include "core/JsonBytes.h"
#include "service/api/HardenedRequest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <climits>

Q_LOGGING_CATEGORY(lcUpdate, "telvora.update")

namespace telvora {

namespace {

const QString manifestPath = QStringLiteral("/telvora_updates/update.json");
const QString partSuffix = QStringLiteral(".part");
// The program's own folder inside the download folder: only what it holds
// can be replaced or deleted by an update.
const QString installerFolderName = QStringLiteral("Telvora 2.0 Updates");
// The names of the installers this program wrote into that folder. A
// manifest's name never starts with a dot, so it cannot name this file.
const QString writtenRecordName = QStringLiteral(".telvora-installers");
// Reading stops at this size. A name past the cut counts as not written by this program, so its
// file is refused rather than replaced.
constexpr qint64 writtenRecordMaxBytes = 64 * 1024;

// The texts the panel shows.
const char noDownloadAddress[] = "URL de download nao informada.";
const char addressRefused[] = "Endereco de download nao permitido.";
const char noDigest[] = "Hash SHA-256 nao informado.";
const char badDigest[] = "Hash SHA-256 invalido.";
const char cannotValidate[] = "Nao foi possivel validar o arquivo baixado.";
const char integrityFailed[] = "O arquivo baixado nao passou na validacao de integridade.";
const char noConnection[] = "Sem conexao com o servidor de download.";
const char headTimedOut[] = "O servidor de download demorou a responder. Tente novamente.";
const char stalled[] = "O download parou de receber dados. Tente novamente.";
const char tooSlow[] = "O download esta lento demais. Tente novamente.";
const char cutShort[] = "O download foi interrompido antes do fim. Tente novamente.";
const char tooLarge[] = "O instalador excede o tamanho permitido.";
const char cannotWrite[] = "Nao foi possivel gravar o instalador na pasta de downloads.";
const char cannotStart[] = "Nao foi possivel iniciar o instalador.";
const char cancelled[] = "Download cancelado.";

// One handler for the whole process, empty until setExitHandler() fills it. As a static inside a
// function it is built on first use, whatever the start-up order of other statics.
std::function<void(int)> &exitHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

// Timers take an int of milliseconds, so a negative duration becomes 0 and one beyond INT_MAX
// stops there instead of wrapping around.
int msCount(std::chrono::milliseconds ms)
{
    return static_cast<int>(std::clamp<qint64>(ms.count(), 0, INT_MAX));
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A request of the update's own client: no cookies, no cache, no stored
// credentials; redirects only where isAllowedRedirect() lets them go.
QNetworkRequest updateRequest(const QUrl &address)
{
    // Under this policy Qt stops at each redirect and waits for redirectAllowed(), so every
    // request built here also needs guardRedirects() on its reply.
    return hardenedRequest(address, QNetworkRequest::UserVerifiedRedirectPolicy, 5);
}

// Lets Qt follow a redirect only to an allowed address; any other ends the
// reply (it finishes as cancelled) and sets `refused`.
void guardRedirects(QNetworkReply *reply, const QUrl &start, std::shared_ptr<bool> refused)
{
    // Holds the last address followed, not just the first. A relative redirect is resolved against
    // it, and the https-to-http rule is applied to each hop in a chain.
    auto current = std::make_shared<QUrl>(start);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, current, refused](const QUrl &to) {
        const QUrl target = current->resolved(to);
        if (VersionUpdateService::isAllowedRedirect(*current, target)) {
            *current = target;
            Q_EMIT reply->redirectAllowed();
            return;
        }
        *refused = true;
        // The flag is set before this call because abort() can finish the reply at once, and the
        // code waiting for it tells a refusal from other cancellations by that flag.
        reply->abort();
    });
}

// The partial files of the downloads running in this process, which the
// clean-up of stale ones leaves alone.
QSet<QString> &runningPartials()
{
    static QSet<QString> paths;
    return paths;
}

// Releases a partial file's entry when the download's coroutine frame goes away, whether by
// return, by exception or by being destroyed while suspended. Without it, that name would stay
// refused until the program ends.
struct PartialClaim {
    QString path;
    ~PartialClaim() { runningPartials().remove(path); }
};

// A folder that is a link could lead anywhere; only a plain one is used.
bool isPlainFolder(const QFileInfo &info)
{
    // isDir() follows links and is true for a link to a folder too, so links and Windows junctions
    // have to be ruled out separately.
    return info.isDir() && !info.isSymLink() && !info.isJunction();
}

// One name per line; names from _safeFileName() hold no line break, so splitting gives them back
// whole. A record that is missing or cannot be opened gives an empty list, and then every existing
// file counts as foreign.
QStringList writtenInstallers(const QString &folder)
{
    QFile record(QDir(folder).filePath(writtenRecordName));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(record.read(writtenRecordMaxBytes)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Adds `name` to the folder's record of installers, dropping names whose
// files are gone. False when the record cannot be written.
bool recordWrittenInstaller(const QString &folder, const QString &name)
{
    // Rebuilds the list instead of appending to the file: `name` is skipped while copying and
    // added at the end, so it appears once however often the same installer is downloaded.
    const QDir dir(folder);
    QStringList names;
    for (const QString &known : writtenInstallers(folder)) {
        if (known != name && QFileInfo::exists(dir.filePath(known)))
            names.append(known);
    }
    names.append(name);
    QSaveFile record(dir.filePath(writtenRecordName));
    const QByteArray bytes = (names.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // QSaveFile writes to a temporary file and replaces the record only in commit(). When an
    // earlier step fails, the chain stops before it and the old record remains.
    return record.open(QIODevice::WriteOnly) && record.write(bytes) == bytes.size() && record.commit();
}

// Whether a file under the installer's name may be replaced: only one this
// program wrote there.
bool mayReplace(const QString &folder, const QString &name)
{
    // exists() looks through a link, so a link whose target is gone reports false. The added
    // isSymLink() keeps such a name from counting as free.
    const QFileInfo existing(QDir(folder).filePath(name));
    if (!existing.exists() && !existing.isSymLink())
        return true;
    return existing.isFile() && !existing.isSymLink() && writtenInstallers(folder).contains(name);
}

} // namespace

// Works once; later calls return at the flag. The hook is moved out before it runs because
// aborting the reply may resume the download, which then calls setOnCancel({}): that would
// otherwise destroy the function while it is still executing.
void DownloadCancellation::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (auto action = std::exchange(m_onCancel, {}))
        action();
}

QString VersionUpdateService::manifestUrl()
{
    // The two parts are simply joined and the path brings its own leading slash, so the configured
    // base is expected to end without one.
    return AppConfig::current().updateBaseUrl + manifestPath;
}

bool VersionUpdateService::isAllowedAddress(const QUrl &address)
{
    // An address without a host is refused before its scheme is looked at, which already rules out
    // forms such as a local file path with three slashes.
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(address.host());
}

bool VersionUpdateService::isAllowedRedirect(const QUrl &from, const QUrl &to)
{
    if (!isAllowedAddress(to))
        return false;
    // By this point `to` is allowed in itself, so only the step down is left to refuse: https to
    // http fails even when the target is loopback, while http to https and loopback http to
    // loopback http pass.
    return !(from.scheme().toLower() == QLatin1String("https")
             && to.scheme().toLower() != QLatin1String("https"));
}

// Each way out gives a result instead of an exception: the outcome of the wait is translated
// first, then the HTTP status, and only a complete 2xx body reaches _readManifest(). Both
// parameters are copies, since the coroutine may run on after the caller's own values are gone.
QCoro::Task<VersionUpdateResult> VersionUpdateService::check(ManifestLimits limits, AppRelease release)
{
    _removeStalePartials();
    // StrictMode makes a malformed configured address invalid, which the next test refuses; the
    // tolerant mode would try to repair it.
    const QUrl address(manifestUrl(), QUrl::StrictMode);
    if (!isAllowedAddress(address))
        co_return VersionUpdateResult::unavailable(QStringLiteral("Endereco do manifest nao permitido."));

    ExchangeClient client(new QNetworkAccessManager());
    QNetworkRequest request = updateRequest(address);
    request.setRawHeader("accept", "application/json");
    QNetworkReply *reply = client->get(request);
    auto refused = std::make_shared<bool>(false);
    // The body may pause as long as it likes within the whole check's deadline.
    const ReplyLimits replyLimits{.connect = limits.connect,
                                  .head = limits.head,
                                  .bodyIdle = limits.whole,
                                  .whole = limits.whole,
                                  .maxBytes = limits.maxBytes};
    // The watch and the redirect guard are attached before the first co_await. The event loop has
    // not run since get(), so neither a redirect nor the end of the reply can slip past them.
    auto *watch = new ReplyWatch(reply, replyLimits, client.get());
    guardRedirects(reply, address, refused);

    const ReplyWatch::Outcome outcome = co_await watch->outcome();

    // The order matters: a refused redirect ends the reply by abort(), so it has to be asked about
    // before the general outcomes, or it would be reported as an interrupted manifest.
    VersionUpdateResult result;
    if (outcome == ReplyWatch::Outcome::DeadlinePassed) {
        result = VersionUpdateResult::unavailable(QStringLiteral("O manifest nao chegou a tempo."));
    } else if (*refused) {
        result = VersionUpdateResult::unavailable(QStringLiteral("Redirecionamento do manifest recusado."));
    } else if (outcome == ReplyWatch::Outcome::ConnectTimedOut) {
        result = VersionUpdateResult::unavailable(
            QStringLiteral("Sem conexao com o servidor de atualizacao."));
    } else if (outcome == ReplyWatch::Outcome::HeadTimedOut || outcome == ReplyWatch::Outcome::BodyStalled) {
        result = VersionUpdateResult::unavailable(QStringLiteral("O servidor de atualizacao nao respondeu."));
    } else if (outcome == ReplyWatch::Outcome::TooLarge) {
        result = VersionUpdateResult::unavailable(QStringLiteral("Manifest maior que o permitido."));
    } else if (outcome != ReplyWatch::Outcome::Finished) {
        result = VersionUpdateResult::unavailable(QStringLiteral("Manifest interrompido."));
    } else {
        // No status means that no HTTP answer came at all, so the network error is the reason. The
        // status is judged before error() because Qt also reports a 404 as an error, and the
        // message should carry "HTTP 404". An error left after a 2xx status is a broken transfer.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            result = VersionUpdateResult::unavailable(reply->errorString());
        } else if (status.toInt() < 200 || status.toInt() > 299) {
            result = VersionUpdateResult::unavailable(
                QStringLiteral("Manifest indisponivel. HTTP %1.").arg(status.toInt()));
        } else if (reply->error() != QNetworkReply::NoError) {
            result = VersionUpdateResult::unavailable(reply->errorString());
        } else {
            result = _readManifest(watch->body(), release);
        }
    }
    // Closes the client and its connections on every path that opened one. The reply belongs to
    // it, so everything needed from reply and watch has been copied into `result` by now.
    client.reset();
    if (result.decision == VersionUpdateDecision::unavailable)
        qCDebug(lcUpdate).noquote() << "update check unavailable:" << result.message.value_or(QString());
    co_return result;
}

VersionUpdateResult VersionUpdateService::_readManifest(const QByteArray &body, const AppRelease &release)
{
    const JsonBytes document = readJsonBytes(body);
    if (document.status == JsonBytes::Status::notUtf8)
        return VersionUpdateResult::unavailable(QStringLiteral("Manifest com texto UTF-8 invalido."));
    if (document.status == JsonBytes::Status::notJson)
        return VersionUpdateResult::unavailable(document.error.errorString());
    // A lone value or an array is valid JSON all the same, and no manifest.
    if (!document.isObject())
        return VersionUpdateResult::unavailable(QStringLiteral("Manifest invalido."));
    // Reading the fields may throw a TypedError. Turning it into `unavailable` here keeps the
    // promise that check() does not fail because of a bad manifest.
    try {
        return _classify(VersionUpdateManifest::fromJson(document.value.toObject()), release);
    } catch (const TypedError &e) {
        return VersionUpdateResult::unavailable(e.message());
    }
}

// The minimum version outranks the severity. For release 0.8.0, a minimum of 0.9.0 gives critical
// even for an optional update; with minimum 0.5.0 and latest 0.9.0 the severity decides; with
// latest 0.8.0 nothing is offered. A manifest for another app or channel gives the default result
// before its versions are parsed, so bad versions there are not reported.
VersionUpdateResult VersionUpdateService::_classify(const VersionUpdateManifest &manifest,
                                                    const AppRelease &release)
{
    if (manifest.app != release.appId)
        return VersionUpdateResult{};
    if (manifest.channel != release.channel)
        return VersionUpdateResult{};
    const auto current = SimpleSemVer::parse(release.version);
    const auto latest = SimpleSemVer::parse(manifest.latestVersion);
    const auto minimum = SimpleSemVer::parse(manifest.minimumSupportedVersion);
    if (!current || !latest || !minimum)
        return VersionUpdateResult::unavailable(QStringLiteral("Versao invalida no manifest."));
    if (current->compareTo(*minimum) < 0)
        return VersionUpdateResult::with(VersionUpdateDecision::critical, manifest);
    if (latest->compareTo(*current) > 0 && manifest.severity == VersionUpdateSeverity::critical)
        return VersionUpdateResult::with(VersionUpdateDecision::critical, manifest);
    if (latest->compareTo(*current) > 0 && manifest.severity == VersionUpdateSeverity::optional)
        return VersionUpdateResult::with(VersionUpdateDecision::optional, manifest);
    // Reached when the latest version is not newer, or when it is newer but its severity is
    // neither critical nor optional.
    return VersionUpdateResult{};
}

// SHA-256 has 32 bytes, hence 64 digits. The ranges are spelled out to accept ASCII only, as
// Unicode digit tests would let in digits of other scripts. Capitals pass because
// _validateSha256() lowers the text before comparing.
bool VersionUpdateService::isSha256Text(const QString &digest)
{
    const QString d = digest.trimmed();
    if (d.size() != 64)
        return false;
    return std::all_of(d.cbegin(), d.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

// Runs in four stages: refuse what can be refused without network, stream the body into the
// partial file, find the first cause of failure, then verify and rename. The arguments are taken
// by value because they are used after the wait, when the caller's own may be gone.
QCoro::Task<QString> VersionUpdateService::downloadInstaller(VersionUpdateManifest manifest,
                                                             ProgressAction progress, DownloadOptions options)
{
    if (!manifest.downloadUrl || manifest.downloadUrl->trimmed().isEmpty())
        throw VersionUpdateException(QString::fromUtf8(noDownloadAddress));
    const QUrl address(manifest.downloadUrl->trimmed(), QUrl::StrictMode);
    if (!isAllowedAddress(address))
        throw VersionUpdateException(QString::fromUtf8(addressRefused));
    // Nothing is fetched that could not be checked afterwards.
    if (!manifest.sha256 || manifest.sha256->trimmed().isEmpty())
        throw VersionUpdateException(QString::fromUtf8(noDigest));
    if (!isSha256Text(*manifest.sha256))
        throw VersionUpdateException(QString::fromUtf8(badDigest));

    // The link test comes before ensurePrivateFolder() so that a link's target is not handled in
    // the folder's place; the second look confirms what stands there afterwards.
    const QString folder = _installerDirectory();
    const QFileInfo before(folder);
    if (before.isSymLink() || before.isJunction() || !platform::ensurePrivateFolder(folder)
        || !isPlainFolder(QFileInfo(folder)))
        throw VersionUpdateException(QString::fromUtf8(cannotWrite), Failure::Kind::storage);
    // The manifest's name enters a path only in this cleaned form. "../a.exe" first becomes
    // ".._a.exe", then is rejected for its leading dot and replaced by the default name, so the
    // target stays inside the folder.
    const QString name = _safeFileName(manifest.fileName);
    const QString target = QDir(folder).filePath(name);
    if (!mayReplace(folder, name)) {
        qCWarning(lcUpdate) << "the installer's name is taken by a file this program did not write";
        throw VersionUpdateException(QString::fromUtf8(cannotWrite), Failure::Kind::storage);
    }
    const QString partial = target + partSuffix;
    if (runningPartials().contains(partial))
        throw VersionUpdateException(QString::fromUtf8(cannotWrite), Failure::Kind::storage);
    // One left by a download that was killed; the file is opened as a new one below.
    if ((QFileInfo::exists(partial) || QFileInfo(partial).isSymLink()) && !QFile::remove(partial))
        throw VersionUpdateException(QString::fromUtf8(cannotWrite), Failure::Kind::storage);
    // No co_await lies between the test for a running download and this line, so two downloads of
    // the same name cannot both get through. The claim on the next line takes the entry out again.
    runningPartials().insert(partial);
    const PartialClaim claim{partial};

    // Shared by the reader's callbacks, the rate timer and the coroutine, hence the shared_ptr.
    // The callbacks can only say that they have had enough; these fields keep the reason until the
    // wait is over.
    struct Transfer {
        QFile file;
        qint64 received = 0;
        std::optional<qint64> total;
        std::optional<int> refusedStatus;
        bool tooLarge = false;
        bool writeFailed = false;
        bool tooSlow = false;
        // The rate is judged over successive windows from the head on.
        QPointer<ClockTimer> rateWindow;
        qint64 receivedAtWindowStart = 0;
    };
    auto transfer = std::make_shared<Transfer>();
    transfer->file.setFileName(partial);
    const qint64 cap = options.limits.maxBytes;
    // With the default limits this gives 65536 * 30000 / 1000 = 1966080 bytes that each 30 s
    // window must bring. The multiplication comes first so that windows shorter than a second do
    // not round down to nothing.
    const int windowMs = msCount(options.limits.rateWindow);
    const qint64 minWindowBytes = options.limits.minBytesPerSecond * windowMs / 1000;
    // NewOnly: whatever took the name since the check above is left alone.
    constexpr QIODevice::OpenMode newFile = QIODevice::WriteOnly | QIODevice::NewOnly;

    ReplyWatch::Reader reader;
    // Judges the answer before anything reaches the disk: the file is opened only after a 2xx
    // status and an acceptable announced size, so an error page is never stored. An open file
    // therefore also tells the code after the wait that the head was accepted.
    reader.head = [transfer, cap, windowMs, newFile](const QNetworkReply &reply) {
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299) {
            transfer->refusedStatus = status;
            return ReplyWatch::Take::Enough;
        }
        const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > cap) {
            transfer->tooLarge = true;
            return ReplyWatch::Take::Enough;
        }
        // A missing or zero length leaves `total` empty: progress is then reported without a
        // total, and the completeness test after the wait is skipped.
        if (announced.isValid() && announced.toLongLong() >= 1)
            transfer->total = announced.toLongLong();
        if (!transfer->file.open(newFile)) {
            transfer->writeFailed = true;
            return ReplyWatch::Take::Enough;
        }
        // Started here rather than with the request, so the time spent connecting and waiting for
        // the head does not count against the rate.
        if (transfer->rateWindow)
            transfer->rateWindow->start(windowMs);
        return ReplyWatch::Take::More;
    };
    // The cap is applied again to what really arrives, as the length may be unannounced or wrong.
    // With the default cap of 536870912 bytes, 536870000 received and a piece of 1000 make
    // 536871000, so the transfer stops and nothing of that piece is written.
    reader.body = [transfer, cap, progress](const QByteArray &piece) {
        if (transfer->received + piece.size() > cap) {
            transfer->tooLarge = true;
            return ReplyWatch::Take::Enough;
        }
        if (transfer->file.write(piece) != piece.size()) {
            transfer->writeFailed = true;
            return ReplyWatch::Take::Enough;
        }
        // Counts only bytes the file has accepted, so the progress, the rate and the final length
        // comparison rest on the same number.
        transfer->received += piece.size();
        if (progress)
            progress(transfer->received, transfer->total);
        return ReplyWatch::Take::More;
    };

    ExchangeClient client(new QNetworkAccessManager());
    // Kept-alive connections of this client are closed with it at the end.
    QNetworkReply *reply = client->get(updateRequest(address));
    auto refused = std::make_shared<bool>(false);
    // A large installer on a slow link may take long: instead of a deadline
    // the download must keep up a minimum rate.
    const ReplyLimits replyLimits{.connect = options.limits.connect,
                                  .head = options.limits.head,
                                  .bodyIdle = options.limits.stall,
                                  .whole = ReplyLimits::noDeadline,
                                  .maxBytes = cap};
    auto *watch = new ReplyWatch(reply, replyLimits, client.get(), std::move(reader));
    guardRedirects(reply, address, refused);
    // Created after the reader but before the first co_await, so the head callback finds it
    // through the QPointer. That pointer turns null once the client has gone, and no later use
    // touches a deleted timer.
    ClockTimer *rateWindow = Clock::instance().createTimer(client.get());
    transfer->rateWindow = rateWindow;
    QPointer<QNetworkReply> downloading(reply);
    // Each window is judged alone; a fast one earns no credit for the next. If a window starts at
    // 5000000 bytes and ends at 6900000, it brought 1900000, less than the default 1966080, and
    // the download is ended as too slow.
    QObject::connect(rateWindow, &ClockTimer::timeout, client.get(), [transfer, downloading, minWindowBytes] {
        if (transfer->received - transfer->receivedAtWindowStart >= minWindowBytes) {
            transfer->receivedAtWindowStart = transfer->received;
            return;
        }
        transfer->tooSlow = true;
        if (downloading)
            downloading->abort();
    });
    std::shared_ptr<DownloadCancellation> cancellation = options.cancellation;
    if (cancellation) {
        QPointer<QNetworkReply> watched(reply);
        // The hook holds only a guarded pointer, so cancelling after the reply is gone does
        // nothing.
        cancellation->setOnCancel([watched] {
            if (watched)
                watched->abort();
        });
        // A cancellation made before this download started has no hook to run, and calling
        // cancel() again would return early, so the flag has to be read here.
        if (cancellation->isCancelled())
            reply->abort();
    }

    const ReplyWatch::Outcome outcome = co_await watch->outcome();
    // The caller may keep the cancellation object longer than this download, so the hook is taken
    // back. No further wait follows, and the flag is read for the last time just below.
    if (cancellation)
        cancellation->setOnCancel({});

    // Goes from the specific cause to the general one. Cancelling, a refused redirect and a slow
    // window all abort the reply and leave an ordinary network error behind, so asking
    // reply->error() earlier would hide the real reason.
    std::optional<VersionUpdateException> failure;
    if (cancellation && cancellation->isCancelled()) {
        failure.emplace(QString::fromUtf8(cancelled), Failure::Kind::unexpected);
    } else if (*refused) {
        failure.emplace(QString::fromUtf8(addressRefused));
    } else if (transfer->refusedStatus) {
        failure.emplace(QStringLiteral("Download indisponivel. HTTP %1.").arg(*transfer->refusedStatus));
    } else if (transfer->tooLarge || outcome == ReplyWatch::Outcome::TooLarge) {
        failure.emplace(QString::fromUtf8(tooLarge));
    } else if (transfer->writeFailed) {
        failure.emplace(QString::fromUtf8(cannotWrite), Failure::Kind::storage);
    } else if (transfer->tooSlow) {
        failure.emplace(QString::fromUtf8(tooSlow), Failure::Kind::timeLimit);
    } else if (outcome == ReplyWatch::Outcome::ConnectTimedOut) {
        failure.emplace(QString::fromUtf8(noConnection), Failure::Kind::connection);
    } else if (outcome == ReplyWatch::Outcome::HeadTimedOut) {
        failure.emplace(QString::fromUtf8(headTimedOut), Failure::Kind::timeLimit);
    } else if (outcome == ReplyWatch::Outcome::BodyStalled) {
        failure.emplace(QString::fromUtf8(stalled), Failure::Kind::timeLimit);
    } else if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcUpdate).noquote() << "installer download failed:" << reply->errorString();
        // An open file means that the body had begun, so the transfer was cut short; otherwise the
        // server gave no usable answer and the text speaks of the connection.
        const bool started = transfer->file.isOpen();
        failure.emplace(QString::fromUtf8(started ? cutShort : noConnection), Failure::Kind::connection);
    } else if (!transfer->file.isOpen()) {
        // A finished answer whose head the reader never saw: an empty body
        // that came at once. Its file is still made.
        if (!transfer->file.open(newFile))
            failure.emplace(QString::fromUtf8(cannotWrite), Failure::Kind::storage);
    } else if (transfer->total && transfer->received != *transfer->total) {
        failure.emplace(QString::fromUtf8(cutShort), Failure::Kind::connection);
    }
    if (transfer->rateWindow)
        transfer->rateWindow->stop();
    // The connection is dropped before the hashing, which can take a while for a large file. Reply
    // and watch must not be used from here on.
    client.reset();

    // QFile buffers its writes, so a full disk may show only in flush(), and close() would not
    // report it. An earlier failure keeps precedence. Closing also lets the steps below read,
    // rename or delete the file on Windows.
    if (transfer->file.isOpen()) {
        if (!transfer->file.flush() && !failure)
            failure.emplace(QString::fromUtf8(cannotWrite), Failure::Kind::storage);
        transfer->file.close();
    }
    if (!failure) {
        try {
            // Both verifications read the partial file, so the final name is never given to
            // content that has not passed them. mayReplace() is then asked a second time, because
            // a foreign file may have taken the name during the download.
            _validateSha256(partial, manifest.sha256);
            if (platform::checkInstallerSignature(partial, options.expectedSigner)
                != platform::InstallerSignature::accepted)
                throw VersionUpdateException(QString::fromUtf8(integrityFailed));
            // Recorded first: a name recorded without its file is harmless.
            if (!mayReplace(folder, name) || !recordWrittenInstaller(folder, name))
                throw VersionUpdateException(QString::fromUtf8(cannotWrite), Failure::Kind::storage);
            // QFile::rename() does not overwrite an existing file, so the earlier installer has to
            // go first.
            if (QFileInfo::exists(target) && !QFile::remove(target))
                throw VersionUpdateException(QString::fromUtf8(cannotWrite), Failure::Kind::storage);
            if (!QFile::rename(partial, target))
                throw VersionUpdateException(QString::fromUtf8(cannotWrite), Failure::Kind::storage);
        } catch (const VersionUpdateException &e) {
            // Kept instead of passed on, so that failures of the transfer and of the verification
            // share the one clean-up below.
            failure.emplace(e);
        }
    }
    if (failure) {
        // Nothing unchecked stays behind.
        QFile::remove(partial);
        throw *failure;
    }
    co_return target;
}

// The system's own error goes to the log, while the caller gets the fixed text for the panel. The
// throw comes before exitProgram(), so a failed start leaves the program running.
void VersionUpdateService::runInstallerAndExit(const QString &file)
{
    if (const std::optional<QString> error = platform::startInstallerDetached(file)) {
        qCWarning(lcUpdate).noquote() << *error;
        throw VersionUpdateException(QString::fromUtf8(cannotStart), Failure::Kind::storage);
    }
    exitProgram(0);
}

QString VersionUpdateService::_downloadsDirectory()
{
    const QString profile = qEnvironmentVariable("USERPROFILE");
    if (!profile.trimmed().isEmpty())
        return QDir(profile).filePath(QStringLiteral("Downloads"));
    return QDir::currentPath();
}

QString VersionUpdateService::_installerDirectory()
{
    return QDir(_downloadsDirectory()).filePath(installerFolderName);
}

void VersionUpdateService::_removeStalePartials()
{
    // A folder that is a link is left alone, since the deletions would happen wherever it leads.
    // The same call builds the folder path for downloads, which matters because running partial
    // files are recognised by comparing path texts.
    const QString folder = _installerDirectory();
    if (!isPlainFolder(QFileInfo(folder)))
        return;
    const QFileInfoList partials = QDir(folder).entryInfoList({QStringLiteral("*") + partSuffix},
                                                              QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &stale : partials) {
        if (!runningPartials().contains(stale.filePath()) && !QFile::remove(stale.filePath()))
            qCWarning(lcUpdate) << "a partial download from an earlier run could not be removed";
    }
}

QString VersionUpdateService::_safeFileName(const QString &name, bool windowsRules)
{
    const QString fallback = VersionUpdateManifest::defaultFileName();
    QString safe;
    // Goes by code point, so a character outside the basic plane gives one "_" instead of two.
    // "Atualização.exe" becomes "Atualiza__o.exe". What remains is ASCII, so the length test below
    // counts bytes as well as characters.
    for (const char32_t c : name.trimmed().toUcs4()) {
        const bool plain = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')
            || c == U'.' || c == U'_' || c == U'-';
        safe += plain ? QChar(char16_t(c)) : QLatin1Char('_');
    }
    if (safe.isEmpty() || safe.size() > maxFileNameLength)
        return fallback;
    // A leading dot names a hidden file (".bashrc", ".."); Windows drops a
    // trailing one, so "a.exe." and "CON." are not what they look like.
    if (safe.startsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char('.')))
        return fallback;
    // Partial downloads end so, and stale ones are deleted.
    if (safe.endsWith(partSuffix, Qt::CaseInsensitive))
        return fallback;
    // A device name stays one whatever extension follows it.
    const QString stem = safe.section(QLatin1Char('.'), 0, 0).toUpper();
    // Holds 24 names: the four fixed ones plus COM and LPT with 0 to 9. Only the part before the
    // first dot is compared, so "nul.tar.exe" falls back to the default while "console.exe" stays.
    static const QStringList devices = [] {
        QStringList list{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                         QStringLiteral("NUL")};
        for (int i = 0; i <= 9; ++i) {
            list << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        }
        return list;
    }();
    if (devices.contains(stem))
        return fallback;
    // Asked last and only under Windows rules; elsewhere an installer may have another extension
    // or none.
    if (windowsRules && !safe.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return fallback;
    return safe;
}

// Hashes the file as it lies on disk, not the bytes as they came in, so a writing error is caught
// too. A digest of the wrong form needs no test of its own here: it cannot equal the computed one
// and fails as a mismatch.
void VersionUpdateService::_validateSha256(const QString &file, const std::optional<QString> &expected)
{
    const QString wanted = expected.value_or(QString()).trimmed().toLower();
    if (wanted.isEmpty())
        throw VersionUpdateException(QString::fromUtf8(noDigest));
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw VersionUpdateException(QString::fromUtf8(cannotValidate), Failure::Kind::storage);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Given the device, the hash reads it in pieces, so an installer of hundreds of megabytes is
    // not loaded into memory whole.
    if (!hash.addData(&input))
        throw VersionUpdateException(QString::fromUtf8(cannotValidate), Failure::Kind::storage);
    if (QString::fromLatin1(hash.result().toHex()) != wanted)
        throw VersionUpdateException(QString::fromUtf8(integrityFailed));
}

void VersionUpdateService::setExitHandler(std::function<void(int)> handler)
{
    // Passing an empty function brings the default ending back, because exitProgram() tests the
    // handler before calling it.
    exitHandler() = std::move(handler);
}

void VersionUpdateService::exitProgram(int code)
{
    if (exitHandler()) {
        exitHandler()(code);
        return;
    }
    // Only asks the event loop to end and then returns, so code after a call to exitProgram()
    // still runs.
    QCoreApplication::exit(code);
}

} // namespace telvora
