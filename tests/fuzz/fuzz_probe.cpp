// What the user's playlist server sends the link check: the panel's
// player_api.php answers (the user's account, the category lists) and the
// start of an M3U list. Reading is deterministic, the account's numbers are
// what their text says, and the list's verdict does not depend on how the
// body was cut into pieces.

#include "FuzzSupport.h"

#include "service/probe/OnboardingM3uProbeAnswers.h"

#include <QJsonObject>
#include <QStringDecoder>

#include <vector>

using namespace telvora;
using namespace telvora::m3u_probe;

namespace {

struct ListVerdict {
    bool malformed = false;
    bool list = false;
    bool stopped = false; // the reader had enough before the body ended
    bool operator==(const ListVerdict &) const = default;
};

// Feeds `body` in pieces of the given sizes (cycled), then ends it as the
// probe does when the whole body came.
ListVerdict readList(const QByteArray &body, const std::vector<qsizetype> &cuts)
{
    ListStart start;
    ListVerdict verdict;
    qsizetype at = 0;
    std::size_t cut = 0;
    while (at < body.size()) {
        const qsizetype n = qMin(body.size() - at, cuts.empty() ? body.size() : cuts[cut++ % cuts.size()]);
        const ListStart::Take take = start.take(body.mid(at, n));
        at += n;
        if (take == ListStart::Take::enough) {
            verdict.stopped = true;
            break;
        }
    }
    if (!verdict.stopped)
        start.end();
    verdict.malformed = start.malformed();
    verdict.list = start.isList();
    return verdict;
}

bool strictUtf8(const QByteArray &body)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(body);
    Q_UNUSED(text);
    return !decoder.hasError();
}

void checkNumber(const QJsonValue &value)
{
    const std::optional<qint64> number = intValue(value);
    if (!number)
        return;
    // The text form, without a plus sign and leading zeros, is the number.
    QString text = textForm(value);
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    const bool negative = text.startsWith(QLatin1Char('-'));
    QString digits = negative ? text.mid(1) : text;
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    const QString expected = (negative && digits != QLatin1String("0") ? QStringLiteral("-") : QString())
        + digits;
    FUZZ_CHECK(QString::number(*number) == expected, "a panel number is not what its text says");
    FUZZ_CHECK(intValue(QJsonValue(QString::number(*number))) == number,
               "a number's text reads back different");

    const std::optional<QDateTime> date = unixDate(value);
    if (date) {
        FUZZ_CHECK(*number > 0 && date->isValid(), "an expiry from a number that is not above 0");
        FUZZ_CHECK(date->toSecsSinceEpoch() == *number, "an expiry at another second than the panel said");
    } else {
        FUZZ_CHECK(*number <= 0 || *number > 100000000000000LL, "a plausible expiry was dropped");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);

    const std::optional<PanelAccount> account = readPanelAccount(body);
    FUZZ_CHECK(readPanelAccount(body) == account, "the same answer read twice gave two accounts");
    if (account) {
        const std::optional<QJsonValue> json = strictJson(body);
        FUZZ_CHECK(json && json->isObject(), "an account read from an answer that is no JSON object");
        const QJsonObject userInfo = json->toObject().value(QLatin1String("user_info")).toObject();
        FUZZ_CHECK(!account->ok || textForm(userInfo.value(QLatin1String("auth"))) == QLatin1String("1"),
                   "an account without auth 1 may be imported");
        FUZZ_CHECK(!account->said.liveCategories && !account->said.vodCategories
                       && !account->said.seriesCategories,
                   "category counts from the account's answer");
        for (const QJsonValue &value : userInfo)
            checkNumber(value);
    }

    const std::optional<qint64> count = readCategoryCount(body);
    FUZZ_CHECK(!count || (*count >= 0 && *count <= qint64(size)),
               "more categories than the answer has bytes");

    // The list, whole and in pieces whose sizes come from its first bytes.
    const ListVerdict whole = readList(body, {});
    std::vector<qsizetype> cuts;
    for (std::size_t i = 0; i < size && i < 8; ++i)
        cuts.push_back(1 + data[i] % 7);
    const ListVerdict pieces = readList(body, cuts);
    if (!whole.stopped && !pieces.stopped) {
        FUZZ_CHECK(whole == pieces, "the list's verdict depends on how the body was cut");
        FUZZ_CHECK(whole.malformed == !strictUtf8(body), "malformed does not match strict UTF-8");
    }
    FUZZ_CHECK(whole.malformed || !whole.stopped || body.size() > ListStart::readUnits,
               "a short, well-formed list was cut off");
    return 0;
}
