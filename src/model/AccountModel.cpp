/*
 * Converts the account between its JSON form and the struct, and makes changed copies of it.
 */
#include "model/AccountModel.h"

#include "model/JsonReader.h"

namespace telvora {

namespace {
// A default OrderedJson is null, so absent text is written as null while present but empty text
// stays a string.
OrderedJson textOrNull(const std::optional<QString> &text)
{
    return text ? OrderedJson(*text) : OrderedJson();
}
} // namespace

AccountModel AccountModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("AccountModel"));
    AccountModel m;
    // The id is the one field that must be there: without a number, requiredInt throws and no
    // account is built.
    m.id = r.requiredInt(QStringLiteral("id"));
    m.login = r.stringOr(QStringLiteral("login"));
    m.ownerName = r.optionalString(QStringLiteral("owner_name"));
    m.email = r.optionalString(QStringLiteral("email"));
    m.emailVerified = r.flag(QStringLiteral("email_verified"));
    // A missing or null status counts as pending.
    m.catalogSetupStatus = r.stringOr(QStringLiteral("catalog_setup_status"), pendingM3u);
    return m;
}

OrderedJson AccountModel::toJson() const
{
    return OrderedJson::object({
        {QStringLiteral("id"), id},
        {QStringLiteral("login"), login},
        {QStringLiteral("owner_name"), textOrNull(ownerName)},
        {QStringLiteral("email"), textOrNull(email)},
        {QStringLiteral("email_verified"), emailVerified},
        {QStringLiteral("catalog_setup_status"), catalogSetupStatus},
    });
}

AccountModel AccountModel::copyWith(std::optional<QString> catalogSetupStatus) const
{
    AccountModel copy = *this;
    // The parameter is this function's own copy, so moving out of it leaves the caller's value
    // alone.
    if (catalogSetupStatus)
        copy.catalogSetupStatus = std::move(*catalogSetupStatus);
    return copy;
}

} // namespace telvora
