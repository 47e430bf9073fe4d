#include "support/Standin.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QTimer>

#ifndef TELVORA_STANDIN_BINARY
#error "TELVORA_STANDIN_BINARY must name the built stand-in"
#endif

namespace telvora::test {

// Keys are left out for unset fields, so a default fault becomes {}. With file "a.php", status 500
// and times 2 it becomes {"file":"a.php","status":500,"times":2}.
QJsonObject StandinFault::toJson() const
{
    QJsonObject o;
    if (!file.isEmpty())
        o.insert(QStringLiteral("file"), file);
    if (!endpoint.isEmpty())
        o.insert(QStringLiteral("endpoint"), endpoint);
    if (!path.isEmpty())
        o.insert(QStringLiteral("path"), path);
    if (delayMs > 0)
        o.insert(QStringLiteral("delay_ms"), delayMs);
    if (status)
        o.insert(QStringLiteral("status"), *status);
    // Tests whether the optional is set, not whether the bytes are empty, so an empty replacement
    // body is still sent. Base64 lets bytes that are not valid UTF-8 travel inside JSON.
    if (body)
        o.insert(QStringLiteral("body_base64"), QString::fromLatin1(body->toBase64()));
    if (drop)
        o.insert(QStringLiteral("drop"), true);
    if (times > 0)
        o.insert(QStringLiteral("times"), times);
    return o;
}

// A timeout, a non-JSON body or a missing key leaves an empty string here, so all of them count as
// failure. The HTTP status plays no part.
bool StandinReply::isSuccess() const
{
    return envelope.value(QStringLiteral("status")).toString() == QLatin1String("success");
}

QString StandinReply::message() const
{
    return envelope.value(QStringLiteral("message")).toString();
}

QJsonObject StandinReply::dados() const
{
    return envelope.value(QStringLiteral("dados")).toObject();
}

Standin::Standin()
    : Standin(Options{})
{
}

// A failed start does not throw: stop() ends a process that may already run, and m_error survives
// it, so callers check isRunning() and then errorString().
Standin::Standin(const Options &options)
{
    if (!start(options))
        stop();
}

// Runs before the members are destroyed, so the process is asked to end while its temporary folder
// still exists.
Standin::~Standin()
{
    stop();
}

bool Standin::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running && m_port != 0;
}

QString Standin::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString Standin::apiUrl(const QString &file) const
{
    return baseUrl() + QStringLiteral("/telvora_2_0/api/") + file;
}

// Each failure sets m_error and returns false, leaving the cleanup to the constructor. The
// configuration is touched last, so a failed start never changes it.
bool Standin::start(const Options &options)
{
    if (options.dataDir.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid()) {
            m_error = QStringLiteral("no temporary folder: ") + m_tempDir->errorString();
            return false;
        }
        m_dataDir = m_tempDir->path();
    } else {
        m_dataDir = options.dataDir;
    }

    // Port 0 lets the system pick a free port, which is why the real one must be read back below.
    // QProcess holds the child's stdin open, so the pipe closes when stop() closes it or the test
    // process dies.
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), m_dataDir,
                     QStringLiteral("--exit-on-stdin-close")};
    if (options.enableFaults)
        args << QStringLiteral("--enable-faults");
    QString mediaCache = options.mediaCache;
    if (mediaCache.isEmpty())
        mediaCache = qEnvironmentVariable("TELVORA_STANDIN_MEDIA_CACHE");
    if (mediaCache.isEmpty())
        mediaCache = QFileInfo(QStringLiteral(TELVORA_STANDIN_BINARY))
                         .absoluteDir()
                         .filePath(QStringLiteral("media-cache"));
    args << QStringLiteral("--media-cache") << mediaCache;
    args << options.extraArguments;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("TELVORA_STANDIN_VERBOSE"))) {
        // The per-request lines help when debugging a flow, but drown a
        // test's own output otherwise.
        QString rules = env.value(QStringLiteral("QT_LOGGING_RULES"));
        // Rules in this variable are separated by semicolons, and later ones win, so the caller's
        // rules are kept and these two are added after them.
        if (!rules.isEmpty())
            rules += QLatin1Char(';');
        rules += QStringLiteral("telvora.standin.requests.debug=false;telvora.standin.auth.info=false");
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    }

    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(env);
    // Standard error goes straight to the test's own, while standard output stays readable here
    // for the port line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral(TELVORA_STANDIN_BINARY), args);
    if (!m_process->waitForStarted(options.startTimeoutMs)) {
        m_error = QStringLiteral("cannot start the stand-in: ") + m_process->errorString();
        return false;
    }

    // Counts anew after waitForStarted(), so a start can take up to about twice startTimeoutMs.
    const QDeadlineTimer deadline(options.startTimeoutMs);
    QByteArray output;
    while (!deadline.hasExpired()) {
        // canReadLine() comes first because waitForReadyRead() waits for new data and would
        // overlook a line already buffered.
        if (!m_process->canReadLine() && !m_process->waitForReadyRead(int(deadline.remainingTime()))) {
            // A failed wait means either an exit, reported at once, or no data yet, in which case
            // the deadline ends the loop.
            if (m_process->state() != QProcess::Running) {
                m_error = QStringLiteral("the stand-in exited (code %1) before listening")
                              .arg(m_process->exitCode());
                return false;
            }
            continue;
        }
        while (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            if (line.startsWith("LISTENING ")) {
                bool ok = false;
                // The prefix is 10 characters long, so "LISTENING 49152" yields 49152. The range
                // is checked before narrowing, since 65536 would become 0 as a quint16.
                const uint port = line.mid(10).toUInt(&ok);
                if (!ok || port == 0 || port > 65535) {
                    m_error = QStringLiteral("unreadable port line from the stand-in");
                    return false;
                }
                m_port = quint16(port);
                break;
            }
        }
        if (m_port != 0)
            break;
    }
    if (m_port == 0) {
        m_error = QStringLiteral("the stand-in did not report its port in time");
        return false;
    }

    if (options.installConfig) {
        // Instances that overlap must be stopped in reverse order, because each puts back the
        // configuration it found.
        m_previousConfig = AppConfig::current();
        AppConfig config = AppConfig::current();
        config.backendBaseUrl = baseUrl();
        config.updateBaseUrl = baseUrl();
        config.avatarBaseUrl = baseUrl() + QStringLiteral("/avatars/");
        config.demoImageBaseUrl = baseUrl() + QStringLiteral("/t/p");
        AppConfig::setCurrent(config);
    }
    return true;
}

// Can be called repeatedly: the saved configuration is dropped once restored, and a finished
// process is skipped. Each escalation has its own limit, so the call can block for about 7 seconds
// (3 + 2 + 2).
void Standin::stop()
{
    if (m_previousConfig) {
        AppConfig::setCurrent(*m_previousConfig);
        m_previousConfig.reset();
    }
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Closing its stdin asks the stand-in to quit on its own.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(3000)) {
            m_process->terminate();
            if (!m_process->waitForFinished(2000)) {
                m_process->kill();
                m_process->waitForFinished(2000);
            }
        }
    }
    m_port = 0;
}

StandinReply Standin::postJson(const QString &path, const QJsonObject &body, const QString &bearerToken,
                               int timeoutMs) const
{
    return postRaw(path, QJsonDocument(body).toJson(QJsonDocument::Compact), bearerToken, timeoutMs);
}

StandinReply Standin::postRaw(const QString &path, const QByteArray &body, const QString &bearerToken,
                              int timeoutMs) const
{
    return send("POST", path, body, bearerToken, timeoutMs);
}

// The manager, reply and loop live only for this call, so no connection or cookie carries over to
// the next one.
StandinReply Standin::send(const QByteArray &method, const QString &path, const QByteArray &body,
                           const QString &bearerToken, int timeoutMs) const
{
    StandinReply result;
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(baseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/json; charset=utf-8"));
    request.setRawHeader("accept", "application/json");
    if (!bearerToken.isEmpty())
        request.setRawHeader("authorization", "Bearer " + bearerToken.toUtf8());
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        // Set before abort(), which emits finished() and so ends the loop; the check below then
        // keeps "timeout" instead of the reply's own cancellation text.
        result.networkError = QStringLiteral("timeout");
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    // If the reply had already finished, its signal would be past and nothing would quit the loop.
    if (!reply->isFinished())
        loop.exec();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.httpStatus = status.isValid() ? status.toInt() : 0;
    // An aborted reply is closed and cannot be read, so the body stays empty after a timeout.
    if (reply->isOpen())
        result.body = reply->readAll();
    // Qt also reports an error for statuses such as 500, but there an HTTP answer did arrive, so
    // networkError stays empty.
    if (result.httpStatus == 0 && result.networkError.isEmpty())
        result.networkError = reply->errorString();
    const QJsonDocument doc = QJsonDocument::fromJson(result.body);
    if (doc.isObject())
        result.envelope = doc.object();
    delete reply;
    return result;
}

StandinReply Standin::call(const QString &file, const QString &endpoint, const QJsonObject &params,
                           const QString &bearerToken) const
{
    QJsonObject body = params;
    // Inserted after the copy, so the argument wins over an "endpoint" key in params.
    body.insert(QStringLiteral("endpoint"), endpoint);
    return postJson(QStringLiteral("/telvora_2_0/api/") + file, body, bearerToken);
}

StandinReply Standin::login(const QString &login, const QString &password) const
{
    QJsonObject params = deviceKeys();
    params.insert(QStringLiteral("login"), login);
    params.insert(QStringLiteral("password"), password);
    return call(QStringLiteral("auth_service_v1.php"), QStringLiteral("player_auth_login"), params);
}

QJsonObject Standin::deviceKeys()
{
    return QJsonObject{{QStringLiteral("device_id"), QStringLiteral("test-device-0123456789abcdef")},
                       {QStringLiteral("device_label"), QStringLiteral("windows - test")},
                       {QStringLiteral("device_platform"), QStringLiteral("windows")}};
}

bool Standin::setFault(const StandinFault &fault) const
{
    return postJson(QStringLiteral("/__standin/faults"), fault.toJson()).isSuccess();
}

bool Standin::reset() const
{
    // The empty object is sent as the two bytes "{}", not as an empty body.
    return postJson(QStringLiteral("/__standin/reset"), {}).isSuccess();
}

int Standin::expireTokens(const QString &login, const QString &kind) const
{
    const StandinReply reply = postJson(QStringLiteral("/__standin/expire_tokens"),
                                        {{QStringLiteral("login"), login}, {QStringLiteral("kind"), kind}});
    if (!reply.isSuccess())
        return -1;
    // 0 means the call worked but expired nothing; a missing or non-numeric count gives -1, like a
    // failed call.
    return reply.dados().value(QStringLiteral("expired")).toInt(-1);
}

QString Standin::emailCode(const QString &login) const
{
    const StandinReply reply = postJson(QStringLiteral("/__standin/email_code"),
                                        {{QStringLiteral("login"), login}});
    if (!reply.isSuccess())
        return {};
    return reply.dados().value(QStringLiteral("code")).toString();
}

bool Standin::advanceClock(int seconds) const
{
    return postJson(QStringLiteral("/__standin/advance_clock"), {{QStringLiteral("seconds"), seconds}})
        .isSuccess();
}

bool Standin::traktAuthorize(const QString &userCode) const
{
    return postJson(QStringLiteral("/__standin/trakt_authorize"), {{QStringLiteral("user_code"), userCode}})
        .isSuccess();
}

// The result tells whether the call worked, not which state was set.
bool Standin::setTraktConfigured(bool configured) const
{
    return postJson(QStringLiteral("/__standin/trakt_configured"),
                    {{QStringLiteral("configured"), configured}})
        .isSuccess();
}

bool Standin::failNextTraktImport() const
{
    return postJson(QStringLiteral("/__standin/trakt_fail_next_import"), {}).isSuccess();
}

// nullopt means the call failed, while an empty array means it succeeded with no rows listed.
std::optional<QJsonArray> Standin::traktSent(const QString &login) const
{
    const StandinReply reply = postJson(QStringLiteral("/__standin/trakt_sent"),
                                        {{QStringLiteral("login"), login}});
    if (!reply.isSuccess())
        return std::nullopt;
    return reply.dados().value(QStringLiteral("sent")).toArray();
}

} // namespace telvora::test
