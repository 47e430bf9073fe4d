/*
 * Reads what a probed server sends back: a panel's account answer, its category list, or the first
 * part of a playlist. The JSON readers share strictJson and go through textForm, so that a field
 * counts the same whether it was sent as a number or as text, and they return none for an answer
 * of the wrong shape. ListStart instead collects decoded text piece by piece: take() until it says
 * enough or the body ends, end() for a body that ended, then isList().
 */
#include "service/probe/OnboardingM3uProbeAnswers.h"
#include "core/JsonBytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QVariant>

#include <limits>

namespace telvora::m3u_probe {

std::optional<QJsonValue> strictJson(const QByteArray &body)
{
    JsonBytes document = readJsonBytes(body);
    if (!document.isDocument())
        return std::nullopt;
    return std::move(document.value);
}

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

// Accepts an optional sign followed by ASCII digits, so 12, "12" and "+12" all give 12, while
// 12.5, true and null give none.
std::optional<qint64> intValue(const QJsonValue &value)
{
    const QString text = textForm(value);
    const qsizetype digitsFrom = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1
                                                                                                        : 0;
    // Catches the empty text as well as a lone sign.
    if (text.size() == digitsFrom)
        return std::nullopt;
    // toLongLong() alone would tolerate surrounding spaces, so " 5" has to be turned away here.
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool parsed = false;
    const qint64 number = text.toLongLong(&parsed, 10);
    // With only digits left, this fails on overflow, as for "9223372036854775808".
    if (!parsed)
        return std::nullopt;
    return number;
}

std::optional<QDateTime> unixDate(const QJsonValue &value)
{
    const std::optional<qint64> seconds = intValue(value);
    // Zero and negative values mean no date. The upper bound keeps the seconds within range once
    // QDateTime turns them into milliseconds.
    if (!seconds || *seconds <= 0 || *seconds > std::numeric_limits<qint64>::max() / 1000)
        return std::nullopt;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
    if (!at.isValid())
        return std::nullopt;
    return at.toLocalTime();
}

std::optional<PanelAccount> readPanelAccount(const QByteArray &body)
{
    const std::optional<QJsonValue> answer = strictJson(body);
    if (!answer || !answer->isObject())
        return std::nullopt;
    const QJsonValue userInfoValue = answer->toObject().value(QLatin1String("user_info"));
    if (!userInfoValue.isObject())
        return std::nullopt;
    const QJsonObject userInfo = userInfoValue.toObject();

    PanelAccount account;
    OnboardingM3uProbePanel &said = account.said;
    const QJsonValue status = userInfo.value(QLatin1String("status"));
    // A null or missing status stays unset, which the check for ok below accepts; an empty string
    // is set and fails it.
    if (!status.isNull() && !status.isUndefined())
        said.status = textForm(status);
    said.expiresAt = unixDate(userInfo.value(QLatin1String("exp_date")));
    said.maxConnections = intValue(userInfo.value(QLatin1String("max_connections")));
    said.activeConnections = intValue(userInfo.value(QLatin1String("active_cons")));
    // Both 1 and "1" pass as auth, but true becomes "true" and does not. A refused account is
    // still returned, with ok false, so its status and dates remain readable.
    account.ok = textForm(userInfo.value(QLatin1String("auth"))) == QLatin1String("1")
        && (!said.status || said.status->toLower() == QLatin1String("active"));
    return account;
}

std::optional<qint64> readCategoryCount(const QByteArray &body)
{
    const std::optional<QJsonValue> answer = strictJson(body);
    if (!answer || !answer->isArray())
        return std::nullopt;
    // An empty array gives 0, which differs from none for a body that is not an array.
    return answer->toArray().size();
}

ListStart::Take ListStart::take(const QByteArray &piece)
{
    // The decoder keeps its state between calls, so a character split over two pieces comes out
    // whole.
    m_text += QString(m_decoder.decode(piece));
    if (m_decoder.hasError()) {
        m_malformed = true;
        return Take::enough;
    }
    // Counted in UTF-16 units after decoding, not in bytes; text of exactly readUnits still asks
    // for more.
    if (m_text.size() > readUnits)
        return Take::enough;
    return Take::more;
}

void ListStart::end()
{
    if (m_malformed)
        return;
    // The decoder holds an unfinished character back for the next piece; a
    // line break can continue none, so it brings the error out.
    const QString rest = m_decoder.decode(QByteArrayView("\n", 1));
    m_malformed = m_decoder.hasError();
}

bool ListStart::isList() const
{
    // Both markers must occur, in any order and in this exact case. Searching the joined text
    // finds a marker that was split between pieces.
    return m_text.contains(QLatin1String("#EXTM3U")) && m_text.contains(QLatin1String("#EXTINF"));
}

} // namespace telvora::m3u_probe
