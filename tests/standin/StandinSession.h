/*
 * Small helpers that run a network step to its end and return a plain value, so that a test can
 * compare it in one line. Failures come back as values too: an error text, an empty token or a
 * status of 0. The token helpers start from a sign-in, and the profile one then trades the
 * account's token for one bound to the chosen profile.
 */
#pragma once

#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace telvora::test {

// The message of the `E` the call fails with; empty when it succeeds and
// "<other failure>" when it fails otherwise.
template<typename E, typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const E &e) {
        // An empty message gets a marker, because an empty result already means success.
        return e.message().isEmpty() ? QStringLiteral("<empty message>") : e.message();
    } catch (...) {
        return QStringLiteral("<other failure>");
    }
    return {};
}

// A profile-scoped access token of a seeded account, from sign-in and profile
// choice. Empty when either step failed.
inline QString profileToken(const Standin &standin, const QString &login, const QString &password,
                            const QString &profileName, qint64 *profileId = nullptr)
{
    const StandinReply signIn = standin.login(login, password);
    if (!signIn.isSuccess())
        return {};
    for (const QJsonValue &p : signIn.dados().value(QStringLiteral("profiles")).toArray()) {
        if (p[QStringLiteral("name")].toString() != profileName)
            continue;
        // The choice needs the device keys as well as the profile id, and is authorised by the
        // sign-in's access token.
        QJsonObject params = Standin::deviceKeys();
        params.insert(QStringLiteral("profile_id"), p[QStringLiteral("id")]);
        const StandinReply chosen = standin.call(
            QStringLiteral("auth_service_v1.php"), QStringLiteral("player_perfil_selecionar"), params,
            signIn.dados().value(QStringLiteral("access_token")).toString());
        // Written as soon as the name matches, even if the choice itself then fails. It stays
        // untouched when the sign-in fails or no name matches.
        if (profileId)
            *profileId = p[QStringLiteral("id")].toInteger();
        return chosen.dados().value(QStringLiteral("access_token")).toString();
    }
    return {};
}

// An account-scoped access token (no profile chosen).
inline QString accountToken(const Standin &standin, const QString &login, const QString &password)
{
    return standin.login(login, password).dados().value(QStringLiteral("access_token")).toString();
}

// One plain GET (images, media), with an optional Range header.
struct HttpGet {
    // Stays 0 when the time runs out or no HTTP answer came.
    int status = 0;
    QByteArray contentType;
    QByteArray contentRange;
    QByteArray body;
};

inline HttpGet httpGet(const QString &url, const QByteArray &range = {}, int timeoutMs = 15000)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait if finished() never comes. Whichever signal is first leaves the loop.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    HttpGet out;
    if (reply->isFinished()) {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        out.contentRange = reply->rawHeader("Content-Range");
        out.body = reply->readAll();
    }
    // Stops a request that outran the timeout. If this emits finished(), the loop it is connected
    // to still exists.
    reply->abort();
    delete reply;
    return out;
}

} // namespace telvora::test
