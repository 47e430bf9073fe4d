#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace telvora::settings_view {

// The code's lifetime after it is sent, in seconds.
inline constexpr int emailCodeLifetimeSeconds = 900;
inline constexpr int emailCodeDigits = 6;
// Below this width the tabs are a row above the content, from it on a column
// beside it.
inline constexpr double wideLayoutMinWidth = 760;
// A profile name (trimmed) needs at least this many UTF-16 code units.
inline constexpr int minProfileNameLength = 2;

// The eight avatar styles, by position.
const QStringList &avatarStyles();

// UTF-8 percent-encoding of everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ).
QString encodeUriComponent(const QString &text);

// The login, the trimmed name, the edited profile's id (or "novo") and the
// shuffle counter; the parts empty after trimming are dropped and the rest
// joined with "-".
QString avatarSeed(const QString &login, const QString &name, std::optional<qint64> editedProfileId,
                   int shuffleCounter);

// The eight avatar addresses: `baseUrl` + style + "/png?seed=" + the encoded
// "<seed>-<i>" + "&size=96".
QStringList avatarOptions(const QString &baseUrl, const QString &login, const QString &name,
                          std::optional<qint64> editedProfileId, int shuffleCounter);

// A stored avatar made editable: its first "/svg?" becomes "/png?".
QString pngAvatarAddress(const QString &address);

// "Expira em MM:SS" while time is left; "Codigo expirado" at 0 or below.
QString codeExpiryText(int secondsLeft);
// Seconds left over the lifetime, within 0..1.
double codeProgress(int secondsLeft);
// What the code field keeps of a typed text: its digits, at most six.
QString codeFieldText(const QString &typed);

// "<count>/<quota> perfis criados".
QString profileCountText(int count, int quota);
// "Limite de <quota> perfis atingido para esta conta."
QString quotaLimitMessage(int quota);
// "Deseja excluir o perfil <name>?"
QString deleteQuestion(const QString &profileName);

// "Telvora 2.0 - versao <version> <Channel>", the channel with a capital.
QString versionText(const QString &version, const QString &channel);

} // namespace telvora::settings_view
