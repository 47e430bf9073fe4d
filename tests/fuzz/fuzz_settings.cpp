// The account settings' answers (the account with its profiles, and the
// answers of profile changes) through their models: reading is
// deterministic, refusals are ParseErrors with a text, and the profile quota
// stays within what the screens count with.

#include "FuzzModels.h"

#include "model/JsonReader.h"
#include "model/settings/AccountSettingsModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

using namespace telvora;

namespace {

void everyModel(const QJsonObject &json)
{
    if (const auto settings = fuzz::readModelTwice<AccountSettingsModel>(json)) {
        FUZZ_CHECK(settings->maxProfiles >= 0 && settings->maxProfiles <= 1000,
                   "a profile quota out of range");
        FUZZ_CHECK(json.value(QStringLiteral("account")).isObject(), "settings without their account");
    }
    if (const auto mutation = fuzz::readModelTwice<ProfileMutationResult>(json)) {
        FUZZ_CHECK(mutation->maxProfiles >= 0 && mutation->maxProfiles <= 1000,
                   "a profile quota out of range");
        FUZZ_CHECK(json.value(QStringLiteral("profiles")).isArray(), "a profile change without its list");
        FUZZ_CHECK(mutation->profiles.size() <= json.value(QStringLiteral("profiles")).toArray().size(),
                   "more profiles than the answer lists");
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
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(fuzz::bytes(data, size), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return 0;
    everyModel(doc.object());
    return 0;
}
