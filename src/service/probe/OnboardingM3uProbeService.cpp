/*
 * Decides whether a typed playlist link can be imported by asking the link's own server. A link
 * whose query carries a username and a password is first tried as a panel: the account is read,
 * then three category lists, and a recognised account ends the probe. Otherwise the link itself is
 * fetched and the start of its body is checked for M3U marks. Each read has its own network client
 * and is awaited before the next one starts. The coroutine helpers are static and take their
 * arguments by value, because a reference parameter could dangle across a wait.
 */
#include "service/probe/OnboardingM3uProbeService.h"

#include "service/api/ReplyWatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace telvora {

namespace {

constexpr QLatin1String playerApi("player_api.php");
constexpr QLatin1String usernameKey("username");
constexpr QLatin1String passwordKey("password");
constexpr QLatin1String actionKey("action");

bool isSuccess(const QVariant &status)
{
    // A reply that never got an HTTP status carries an invalid variant, so it fails here just as a
    // 404 does.
    return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
}

// Only a 2xx answer is read past its head: any other status is the whole
// verdict, whatever its body does.
ReplyWatch::Take readSuccessOnly(const QNetworkReply &reply)
{
    return isSuccess(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute)) ? ReplyWatch::Take::More
                                                                                : ReplyWatch::Take::Enough;
}

QString formDecode(QByteArray raw)
{
    // Blanks are restored before the percent decoding, so that an encoded plus survives: "a%2Bb+c"
    // becomes "a%2Bb c" and then "a+b c". In the other order both would end as blanks.
    raw.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

// The value of `name` in the link's query, read as the panel reads its own
// links: form encoding ("+" is a blank) and, for a repeated name, the last
// value.
std::optional<QString> formQueryValue(const QUrl &uri, QLatin1String name)
{
    if (!uri.hasQuery())
        return std::nullopt;
    std::optional<QString> found;
    // Split while still encoded, or a %26 inside a password would cut it in two. The fully encoded
    // query is plain ASCII, so toLatin1() loses nothing.
    const QList<QByteArray> pairs = uri.query(QUrl::FullyEncoded).toLatin1().split('&');
    for (const QByteArray &pair : pairs) {
        // Only the first "=" separates: "password=a=b" gives "a=b". A bare "password" gives an
        // empty value, which also replaces an earlier one.
        const qsizetype equals = pair.indexOf('=');
        if (formDecode(equals < 0 ? pair : pair.left(equals)) == name)
            found = equals < 0 ? QString() : formDecode(pair.mid(equals + 1));
    }
    return found;
}

} // namespace

OnboardingM3uProbeService::OnboardingM3uProbeService(OnboardingM3uProbeLimits limits)
    : m_limits(limits)
{
}

QCoro::Task<OnboardingM3uProbeResult> OnboardingM3uProbeService::probe(QString link) const
{
    // Nothing of the service is used after the first wait.
    const OnboardingM3uProbeLimits limits = m_limits;
    const QUrl uri(link.trimmed());
    if (!uri.isValid() || uri.scheme().isEmpty() || uri.host().isEmpty())
        co_return OnboardingM3uProbeResult::invalidLink();
    const QString scheme = uri.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        co_return OnboardingM3uProbeResult::unsupportedLink();
    // Taken before the try block, because the return after a caught exception needs it too.
    const QString host = uri.host();

    try {
        const std::optional<QString> username = formQueryValue(uri, usernameKey);
        const std::optional<QString> password = formQueryValue(uri, passwordKey);
        // An empty value counts as missing: a panel is asked only with both credentials at hand.
        if (username && !username->isEmpty() && password && !password->isEmpty()) {
            const std::optional<OnboardingM3uProbeResult> panel = co_await _probeXtream(uri, *username,
                                                                                        *password, limits);
            // None means that no panel account could be read, for whatever reason, and the list
            // gets its turn. An account that is refused is still a verdict and ends the probe
            // here.
            if (panel)
                co_return *panel;
        }
        const OnboardingM3uProbeResult list = co_await _probeM3u(uri, limits);
        co_return list;
    } catch (...) {
        // Nothing reaches the caller as an error.
    }
    // Reached only after an exception, since each path through the try block returns.
    co_return OnboardingM3uProbeResult::notChecked(host);
}

QUrl OnboardingM3uProbeService::_replaceFileName(const QUrl &uri, const QString &fileName,
                                                 const QueryParameters &query)
{
    // Worked on in encoded form, so a "%2F" inside a segment is not mistaken for a separator.
    QString path = uri.path(QUrl::FullyEncoded);
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    // "/c/get.php" becomes "/c/player_api.php", "/c/" gets the name appended, and an empty path
    // becomes "/player_api.php".
    if (lastSlash + 1 < path.size())
        path = path.left(lastSlash + 1) + name;
    else if (path.endsWith(QLatin1Char('/')))
        path += name;
    else
        path += QLatin1Char('/') + name;

    // Every byte but the unreserved ones is encoded: a "+" left as it is
    // would reach the panel as a blank, an "&" or "=" would split the value.
    QByteArray encoded;
    for (const auto &[key, value] : query) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }

    QUrl address = uri;
    // The path is already encoded. The default mode of setPath() would take each "%" literally and
    // encode it a second time.
    address.setPath(path, QUrl::TolerantMode);
    // A null string removes the query together with its "?"; an empty but non-null one would leave
    // the "?" behind.
    address.setQuery(encoded.isEmpty() ? QString() : QString::fromLatin1(encoded), QUrl::StrictMode);
    return address;
}

std::optional<qint64> OnboardingM3uProbeService::_intValue(const QJsonValue &value)
{
    return m3u_probe::intValue(value);
}

std::optional<QDateTime> OnboardingM3uProbeService::_unixDate(const QJsonValue &value)
{
    return m3u_probe::unixDate(value);
}

QCoro::Task<std::optional<QByteArray>> OnboardingM3uProbeService::_readBody(QUrl address,
                                                                            OnboardingM3uProbeLimits limits)
{
    // A client of its own for each read, so no cookies or open connections carry over from one to
    // the next.
    ExchangeClient client(new QNetworkAccessManager());
    QNetworkRequest request(address);
    request.setRawHeader("accept", "application/json");
    QNetworkReply *reply = client->get(request);
    ReplyWatch::Reader reader;
    reader.head = readSuccessOnly;
    const ReplyLimits replyLimits{.connect = limits.connect,
                                  .head = limits.head,
                                  .bodyIdle = limits.bodyIdle,
                                  .whole = limits.whole,
                                  .maxBytes = limits.maxPanelBytes};
    auto *watch = new ReplyWatch(reply, replyLimits, client.get(), std::move(reader));
    const ReplyWatch::Outcome outcome = co_await watch->outcome();

    std::optional<QByteArray> body;
    // Timeouts, an oversized body, transport errors and other statuses all end as none, so the
    // callers cannot tell them apart. The body is copied out before the client is reset, and
    // neither reply nor watch is touched after that.
    if (outcome == ReplyWatch::Outcome::Finished && reply->error() == QNetworkReply::NoError
        && isSuccess(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)))
        body = watch->body();
    client.reset();
    co_return body;
}

QCoro::Task<std::optional<OnboardingM3uProbeResult>> OnboardingM3uProbeService::_probeXtream(
    QUrl uri, QString username, QString password, OnboardingM3uProbeLimits limits)
{
    // Only these two parameters are sent; whatever else the link's query held is dropped.
    const QueryParameters query{{usernameKey, username}, {passwordKey, password}};
    const QUrl address = _replaceFileName(uri, playerApi, query);
    const std::optional<QByteArray> answer = co_await _readBody(address, limits);
    if (!answer)
        co_return std::nullopt;
    std::optional<m3u_probe::PanelAccount> account = m3u_probe::readPanelAccount(*answer);
    if (!account)
        co_return std::nullopt;

    // Asked for even when the account is refused. A count that cannot be read stays none and does
    // not change the verdict.
    const CategoryCounts counts = co_await _readXtreamCategoryCounts(uri, username, password, limits);
    account->said.liveCategories = counts.live;
    account->said.vodCategories = counts.vod;
    account->said.seriesCategories = counts.series;
    co_return OnboardingM3uProbeResult::panelAnswered(account->ok, uri.host(), username, account->said);
}

QCoro::Task<OnboardingM3uProbeService::CategoryCounts> OnboardingM3uProbeService::_readXtreamCategoryCounts(
    QUrl uri, QString username, QString password, OnboardingM3uProbeLimits limits)
{
    const QString live = QStringLiteral("get_live_categories");
    const QString vod = QStringLiteral("get_vod_categories");
    const QString series = QStringLiteral("get_series_categories");
    CategoryCounts counts;
    // One after another, each under its own limits: with the account read before them, four reads
    // of up to 20 seconds each can add up to about 80 seconds at the default limits.
    counts.live = co_await _readCategoryCount(uri, username, password, live, limits);
    counts.vod = co_await _readCategoryCount(uri, username, password, vod, limits);
    counts.series = co_await _readCategoryCount(uri, username, password, series, limits);
    co_return counts;
}

QCoro::Task<std::optional<qint64>> OnboardingM3uProbeService::_readCategoryCount(
    QUrl uri, QString username, QString password, QString action, OnboardingM3uProbeLimits limits)
{
    const QueryParameters query{{usernameKey, username}, {passwordKey, password}, {actionKey, action}};
    const QUrl address = _replaceFileName(uri, playerApi, query);
    const std::optional<QByteArray> answer = co_await _readBody(address, limits);
    if (!answer)
        co_return std::nullopt;
    co_return m3u_probe::readCategoryCount(*answer);
}

QCoro::Task<OnboardingM3uProbeResult> OnboardingM3uProbeService::_probeM3u(QUrl uri,
                                                                           OnboardingM3uProbeLimits limits)
{
    const QString host = uri.host();
    ExchangeClient client(new QNetworkAccessManager());
    // The link goes out with its own path and query, unlike the panel reads, which rebuild both.
    QNetworkReply *reply = client->get(QNetworkRequest(uri));
    // The watch hands the body over as it comes and is settled before this
    // frame goes on, so the reader's reference to `start` never dangles.
    m3u_probe::ListStart start;
    ReplyWatch::Reader reader;
    reader.head = readSuccessOnly;
    reader.body = [&start](const QByteArray &piece) {
        return start.take(piece) == m3u_probe::ListStart::Take::more ? ReplyWatch::Take::More
                                                                     : ReplyWatch::Take::Enough;
    };
    // The read limit bounds what the reader keeps; no byte cap besides it.
    const ReplyLimits replyLimits{.connect = limits.connect,
                                  .head = limits.head,
                                  .bodyIdle = limits.bodyIdle,
                                  .whole = limits.whole,
                                  .maxBytes = 0};
    auto *watch = new ReplyWatch(reply, replyLimits, client.get(), std::move(reader));
    const ReplyWatch::Outcome outcome = co_await watch->outcome();

    // Status and error are copied now, because the reply is not used once the client is reset.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool failed = reply->error() != QNetworkReply::NoError;
    client.reset();

    // The outcome is judged before the status: a read that timed out during the body may already
    // carry a 200.
    switch (outcome) {
    case ReplyWatch::Outcome::ConnectTimedOut:
    case ReplyWatch::Outcome::HeadTimedOut:
    case ReplyWatch::Outcome::BodyStalled:
    case ReplyWatch::Outcome::DeadlinePassed: co_return OnboardingM3uProbeResult::timedOut(host);
    case ReplyWatch::Outcome::TooLarge: co_return OnboardingM3uProbeResult::notChecked(host);
    case ReplyWatch::Outcome::Finished:
    case ReplyWatch::Outcome::Stopped: break;
    }
    if (!status.isValid())
        co_return OnboardingM3uProbeResult::notChecked(host);
    // Checked before `failed`, because Qt also reports a 404 as a reply error, and the user should
    // see the status number.
    if (!isSuccess(status))
        co_return OnboardingM3uProbeResult::unavailable(host, status.toInt());
    // A short list ends as Finished. One that passes 262144 code units ends as Stopped and skips
    // this block: a character cut off at that point is no fault of the list, and the reply's error
    // is not consulted.
    if (outcome == ReplyWatch::Outcome::Finished) {
        // The whole body came (or the connection broke off during it).
        if (failed)
            co_return OnboardingM3uProbeResult::notChecked(host);
        start.end();
    }
    // Text that is not valid UTF-8 counts as not checked, even if the M3U marks were already seen.
    if (start.malformed())
        co_return OnboardingM3uProbeResult::notChecked(host);
    co_return start.isList() ? OnboardingM3uProbeResult::m3uFound(host)
                             : OnboardingM3uProbeResult::notRecognised(host);
}

} // namespace telvora
