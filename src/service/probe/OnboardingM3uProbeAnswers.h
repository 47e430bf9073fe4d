#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace telvora {

// What a panel said about the link's account; each field none when it did
// not say it.
struct OnboardingM3uProbePanel {
    std::optional<QString> status;
    std::optional<QDateTime> expiresAt; // in local time
    std::optional<qint64> maxConnections;
    std::optional<qint64> activeConnections;
    std::optional<qint64> liveCategories;
    std::optional<qint64> vodCategories;
    std::optional<qint64> seriesCategories;

    bool operator==(const OnboardingM3uProbePanel &) const = default;
};

// How the playlist probe reads what the user's playlist server sends: the
// panel's player_api.php answers and the start of a list. Functions of the
// bytes alone; the probe service does the reading over the network.
namespace m3u_probe {

// A whole body as JSON: strict UTF-8, then an object or a list; none for
// anything else.
std::optional<QJsonValue> strictJson(const QByteArray &body);

// A panel value in its text form; absent and null read as the empty text.
QString textForm(const QJsonValue &value);
// A panel value as a whole number: its text form parsed as a decimal
// integer, none when that does not parse.
std::optional<qint64> intValue(const QJsonValue &value);
// A panel value as an expiry: the whole number as seconds since 1970-01-01
// UTC when above 0, in local time; none otherwise.
std::optional<QDateTime> unixDate(const QJsonValue &value);

// What the panel's answer about the link's user says: whether the account
// may be imported (auth "1" and, when it names one, the status "active") and
// its details, the category counts left none. None when the answer is not an
// object with a `user_info` object, so the link is not a panel's.
struct PanelAccount {
    bool ok = false;
    OnboardingM3uProbePanel said;

    bool operator==(const PanelAccount &) const = default;
};
std::optional<PanelAccount> readPanelAccount(const QByteArray &body);

// The number of entries of a category list; none when the answer is no list.
std::optional<qint64> readCategoryCount(const QByteArray &body);

// The start of a list as it comes in: decoded strictly, piece by piece, until
// the text passes `readUnits` UTF-16 code units. A character split between
// two pieces is joined; a malformed byte fails for good.
class ListStart
{
public:
    static constexpr qsizetype readUnits = 262144;

    enum class Take { more, enough };

    // Enough once the text is malformed or has passed the limit.
    Take take(const QByteArray &piece);
    // The whole body has come: a character it left unfinished is malformed
    // too.
    void end();

    bool malformed() const { return m_malformed; }
    // "#EXTM3U" and "#EXTINF" both in what was read.
    bool isList() const;

private:
    QStringDecoder m_decoder{QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom};
    QString m_text;
    bool m_malformed = false;
};

} // namespace m3u_probe

} // namespace telvora
