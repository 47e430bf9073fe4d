/*
 * Holds the settings overlay's rules as free functions without changing state: results depend on
 * the arguments and the constants alone. Avatar addresses are built in steps, from avatarSeed()
 * through a position suffix and encodeUriComponent() to avatarOptions(); the rest turns numbers
 * and typed text into what the screen shows.
 */
#include "controller/settings/SettingsRules.h"

#include <algorithm>

namespace telvora::settings_view {

// The order counts: avatarOptions() puts the position into the seed, so moving a style changes its
// generated address.
const QStringList &avatarStyles()
{
    static const QStringList styles{
        QStringLiteral("shapes"),   QStringLiteral("personas"), QStringLiteral("adventurer"),
        QStringLiteral("bottts"),   QStringLiteral("pixel-art"), QStringLiteral("thumbs"),
        QStringLiteral("notionists"), QStringLiteral("fun-emoji"),
    };
    return styles;
}

// Works on UTF-8 bytes, so "é" becomes "%C3%A9" and "&" becomes "%26", which keeps a name from
// splitting the query.
QString encodeUriComponent(const QString &text)
{
    static const QByteArray unreserved = QByteArrayLiteral("-_.!~*'()");
    QString out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // char may be signed; without the cast a byte such as 0xC3 would be negative and give
        // wrong hex digits.
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
                           || unreserved.contains(c);
        if (plain)
            out.append(QLatin1Char(c));
        else
            out.append(QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper());
    }
    return out;
}

// Login "ana", name " Bia ", no id and counter 3 give "ana-Bia-novo-3"; with an empty name,
// "ana-novo-3".
QString avatarSeed(const QString &login, const QString &name, std::optional<qint64> editedProfileId,
                   int shuffleCounter)
{
    const QStringList parts{
        login,
        name.trimmed(),
        editedProfileId ? QString::number(*editedProfileId) : QStringLiteral("novo"),
        QString::number(shuffleCounter),
    };
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.trimmed().isEmpty())
            kept.append(part);
    }
    return kept.join(QLatin1Char('-'));
}

QStringList avatarOptions(const QString &baseUrl, const QString &login, const QString &name,
                          std::optional<qint64> editedProfileId, int shuffleCounter)
{
    const QString seed = avatarSeed(login, name, editedProfileId, shuffleCounter);
    QStringList options;
    const QStringList &styles = avatarStyles();
    for (int i = 0; i < styles.size(); ++i) {
        // Continuing that example, position 0 gives "shapes/png?seed=ana-Bia-novo-3-0&size=96"
        // after baseUrl, which must bring its own final slash.
        const QString optionSeed = seed + QLatin1Char('-') + QString::number(i);
        options.append(baseUrl + styles.at(i) + QStringLiteral("/png?seed=") + encodeUriComponent(optionSeed)
                       + QStringLiteral("&size=96"));
    }
    return options;
}

// An address without "/svg?" comes back unchanged.
QString pngAvatarAddress(const QString &address)
{
    QString out = address;
    const qsizetype at = out.indexOf(QStringLiteral("/svg?"));
    if (at >= 0)
        out.replace(at, 5, QStringLiteral("/png?"));
    return out;
}

QString codeExpiryText(int secondsLeft)
{
    if (secondsLeft <= 0)
        return QStringLiteral("Codigo expirado");
    // 125 seconds give "02:05"; minutes are not carried into hours.
    return QStringLiteral("Expira em %1:%2")
        .arg(secondsLeft / 60, 2, 10, QLatin1Char('0'))
        .arg(secondsLeft % 60, 2, 10, QLatin1Char('0'));
}

double codeProgress(int secondsLeft)
{
    // The cast prevents integer division, which would turn 450 of 900 into 0 instead of 0.5.
    return std::clamp(static_cast<double>(secondsLeft) / emailCodeLifetimeSeconds, 0.0, 1.0);
}

// Skips other characters rather than stopping: "12 34-567" gives "123456".
QString codeFieldText(const QString &typed)
{
    QString digits;
    for (const QChar c : typed) {
        if (digits.size() == emailCodeDigits)
            break;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

QString profileCountText(int count, int quota)
{
    return QStringLiteral("%1/%2 perfis criados").arg(count).arg(quota);
}

QString quotaLimitMessage(int quota)
{
    return QStringLiteral("Limite de %1 perfis atingido para esta conta.").arg(quota);
}

QString deleteQuestion(const QString &profileName)
{
    return QStringLiteral("Deseja excluir o perfil ") + profileName + QLatin1Char('?');
}

QString versionText(const QString &version, const QString &channel)
{
    QString label = channel;
    // Indexing an empty label is not allowed; an empty channel also adds no trailing space.
    if (!label.isEmpty())
        label[0] = label.at(0).toUpper();
    QString text = QStringLiteral("Telvora 2.0 - versao ") + version;
    if (!label.isEmpty())
        text += QLatin1Char(' ') + label;
    return text;
}

} // namespace telvora::settings_view
