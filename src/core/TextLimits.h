#pragma once

#include <QString>

// How long the texts a user types or pastes may be, and how they are cut to
// that length. Controllers bound every text field's value when it reaches
// them (a paste into a field without its own limit included); the fields show
// the same figures as their maximum length (the `InputLimits` singleton).
namespace telvora::text_limits {

// A search of the catalog or of the history.
inline constexpr qsizetype search = 200;
// A login, which may be an e-mail address, and an e-mail address: the
// longest address mail systems carry.
inline constexpr qsizetype login = 254;
inline constexpr qsizetype email = 254;
// An account owner's or a profile's name.
inline constexpr qsizetype name = 100;
// Passwords (the current one, a new one and its confirmation).
inline constexpr qsizetype password = 256;
// A Trakt user name.
inline constexpr qsizetype traktUser = 100;
// A playlist link, which carries a panel's user name and password.
inline constexpr qsizetype link = 4096;

// The first `maxLength` UTF-16 units of `text`, one fewer when the cut would
// fall between the two halves of a surrogate pair.
QString bounded(const QString &text, qsizetype maxLength);

// A search as it may go out: every control character (NUL, line breaks,
// tabs, escapes, the C1 range) removed, then bounded to `search`.
QString searchText(const QString &text);

// What an edit of a field did to the text a controller keeps for it.
enum class Edit {
    Same,    // nothing changed
    Resend,  // the kept text is the same, but the field shows more than it: the field must be told again
    Changed, // the kept text took another value
};
// Stores `kept`, what the controller keeps of the field's `typed` text, in
// `field`, and says what that was.
Edit takeEdit(QString &field, const QString &typed, const QString &kept);

} // namespace telvora::text_limits
