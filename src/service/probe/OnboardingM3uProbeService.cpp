#include "service/probe/OnboardingM3uProbeService.h"

#include "service/api/ReplyWatch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <limits>
#include <utility>

namespace telvora {

namespace {

constexpr QLatin1String playerApi("player_api.php");
constexpr QLatin1String usernameKey("username");
constexpr QLatin1String passwordKey("password");
constexpr QLatin1String actionKey("action");

bool isSuccess(const QVariant &status)
{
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
    const QList<QByteArray> pairs = uri.query(QUrl::FullyEncoded).toLatin1().split('&');
    for (const QByteArray &pair : pairs) {
        const qsizetype equals = pair.indexOf('=');
        if (formDecode(equals < 0 ? pair : pair.left(equals)) == name)
            found = equals < 0 ? QString() : formDecode(pair.mid(equals + 1));
    }
    return found;
}

// A panel value in its text form; absent and null read as the empty text.
QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Qt keeps a number written without a fraction as a whole number;
        // any other is written with its fraction or exponent.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QString();
}

// A whole body as JSON: strict UTF-8, then an object or a list; none for
// anything else.
std::optional<QJsonValue> strictJson(const QByteArray &body)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isObject())
        return document.object();
    return document.array();
}

// The start of a list as it comes in: decoded strictly, piece by piece, until
// the text passes the probe's read limit. A character split between two
// pieces is joined; a malformed byte fails for good.
class ListStart
{
public:
    ReplyWatch::Take take(const QByteArray &piece)
    {
        m_text += QString(m_decoder.decode(piece));
        if (m_decoder.hasError()) {
            m_malformed = true;
            return ReplyWatch::Take::Enough;
        }
        if (m_text.size() > OnboardingM3uProbeService::m3uReadUnits)
            return ReplyWatch::Take::Enough;
        return ReplyWatch::Take::More;
    }

    // The whole body has come: a character it left unfinished is malformed
    // too. The decoder holds such a start back for the next piece; a line
    // break can continue none, so it brings the error out.
    void end()
    {
        if (m_malformed)
            return;
        const QString rest = m_decoder.decode(QByteArrayView("\n", 1));
        m_malformed = m_decoder.hasError();
    }

    bool malformed() const { return m_malformed; }
    bool isList() const
    {
        return m_text.contains(QLatin1String("#EXTM3U")) && m_text.contains(QLatin1String("#EXTINF"));
    }

private:
    QStringDecoder m_decoder{QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom};
    QString m_text;
    bool m_malformed = false;
};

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
    const QString host = uri.host();

    try {
        const std::optional<QString> username = formQueryValue(uri, usernameKey);
        const std::optional<QString> password = formQueryValue(uri, passwordKey);
        if (username && !username->isEmpty() && password && !password->isEmpty()) {
            const std::optional<OnboardingM3uProbeResult> panel = co_await _probeXtream(uri, *username,
                                                                                        *password, limits);
            if (panel)
                co_return *panel;
        }
        const OnboardingM3uProbeResult list = co_await _probeM3u(uri, limits);
        co_return list;
    } catch (...) {
        // Nothing reaches the caller as an error.
    }
    co_return OnboardingM3uProbeResult::notChecked(host);
}

QUrl OnboardingM3uProbeService::_replaceFileName(const QUrl &uri, const QString &fileName,
                                                 const QueryParameters &query)
{
    QString path = uri.path(QUrl::FullyEncoded);
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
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
    address.setPath(path, QUrl::TolerantMode);
    address.setQuery(encoded.isEmpty() ? QString() : QString::fromLatin1(encoded), QUrl::StrictMode);
    return address;
}

std::optional<qint64> OnboardingM3uProbeService::_intValue(const QJsonValue &value)
{
    const QString text = textForm(value);
    const qsizetype digitsFrom = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1
                                                                                                        : 0;
    if (text.size() == digitsFrom)
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool parsed = false;
    const qint64 number = text.toLongLong(&parsed, 10);
    if (!parsed)
        return std::nullopt;
    return number;
}

std::optional<QDateTime> OnboardingM3uProbeService::_unixDate(const QJsonValue &value)
{
    const std::optional<qint64> seconds = _intValue(value);
    if (!seconds || *seconds <= 0 || *seconds > std::numeric_limits<qint64>::max() / 1000)
        return std::nullopt;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
    if (!at.isValid())
        return std::nullopt;
    return at.toLocalTime();
}

QCoro::Task<std::optional<QJsonValue>> OnboardingM3uProbeService::_readJson(QUrl address,
                                                                            OnboardingM3uProbeLimits limits)
{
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

    std::optional<QJsonValue> value;
    if (outcome == ReplyWatch::Outcome::Finished && reply->error() == QNetworkReply::NoError
        && isSuccess(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)))
        value = strictJson(watch->body());
    client.reset();
    co_return value;
}

QCoro::Task<std::optional<OnboardingM3uProbeResult>> OnboardingM3uProbeService::_probeXtream(
    QUrl uri, QString username, QString password, OnboardingM3uProbeLimits limits)
{
    const QueryParameters query{{usernameKey, username}, {passwordKey, password}};
    const QUrl address = _replaceFileName(uri, playerApi, query);
    const std::optional<QJsonValue> answer = co_await _readJson(address, limits);
    if (!answer || !answer->isObject())
        co_return std::nullopt;
    const QJsonValue userInfoValue = answer->toObject().value(QLatin1String("user_info"));
    if (!userInfoValue.isObject())
        co_return std::nullopt;
    const QJsonObject userInfo = userInfoValue.toObject();

    OnboardingM3uProbePanel said;
    const QJsonValue status = userInfo.value(QLatin1String("status"));
    if (!status.isNull() && !status.isUndefined())
        said.status = textForm(status);
    said.expiresAt = _unixDate(userInfo.value(QLatin1String("exp_date")));
    said.maxConnections = _intValue(userInfo.value(QLatin1String("max_connections")));
    said.activeConnections = _intValue(userInfo.value(QLatin1String("active_cons")));
    const bool ok = textForm(userInfo.value(QLatin1String("auth"))) == QLatin1String("1")
        && (!said.status || said.status->toLower() == QLatin1String("active"));

    const CategoryCounts counts = co_await _readXtreamCategoryCounts(uri, username, password, limits);
    said.liveCategories = counts.live;
    said.vodCategories = counts.vod;
    said.seriesCategories = counts.series;
    co_return OnboardingM3uProbeResult::panelAnswered(ok, uri.host(), username, said);
}

QCoro::Task<OnboardingM3uProbeService::CategoryCounts> OnboardingM3uProbeService::_readXtreamCategoryCounts(
    QUrl uri, QString username, QString password, OnboardingM3uProbeLimits limits)
{
    const QString live = QStringLiteral("get_live_categories");
    const QString vod = QStringLiteral("get_vod_categories");
    const QString series = QStringLiteral("get_series_categories");
    CategoryCounts counts;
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
    const std::optional<QJsonValue> answer = co_await _readJson(address, limits);
    if (!answer || !answer->isArray())
        co_return std::nullopt;
    co_return answer->toArray().size();
}

QCoro::Task<OnboardingM3uProbeResult> OnboardingM3uProbeService::_probeM3u(QUrl uri,
                                                                           OnboardingM3uProbeLimits limits)
{
    const QString host = uri.host();
    ExchangeClient client(new QNetworkAccessManager());
    QNetworkReply *reply = client->get(QNetworkRequest(uri));
    // The watch hands the body over as it comes and is settled before this
    // frame goes on, so the reader's reference to `start` never dangles.
    ListStart start;
    ReplyWatch::Reader reader;
    reader.head = readSuccessOnly;
    reader.body = [&start](const QByteArray &piece) { return start.take(piece); };
    // The read limit bounds what the reader keeps; no byte cap besides it.
    const ReplyLimits replyLimits{.connect = limits.connect,
                                  .head = limits.head,
                                  .bodyIdle = limits.bodyIdle,
                                  .whole = limits.whole,
                                  .maxBytes = 0};
    auto *watch = new ReplyWatch(reply, replyLimits, client.get(), std::move(reader));
    const ReplyWatch::Outcome outcome = co_await watch->outcome();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool failed = reply->error() != QNetworkReply::NoError;
    client.reset();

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
    if (!isSuccess(status))
        co_return OnboardingM3uProbeResult::unavailable(host, status.toInt());
    if (outcome == ReplyWatch::Outcome::Finished) {
        // The whole body came (or the connection broke off during it).
        if (failed)
            co_return OnboardingM3uProbeResult::notChecked(host);
        start.end();
    }
    if (start.malformed())
        co_return OnboardingM3uProbeResult::notChecked(host);
    co_return start.isList() ? OnboardingM3uProbeResult::m3uFound(host)
                             : OnboardingM3uProbeResult::notRecognised(host);
}

} // namespace telvora
