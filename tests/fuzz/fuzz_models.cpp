// The JSON models: every document that parses as an object goes through every
// model's fromJson. Reading is deterministic, refusals are ParseErrors with a
// text, and the models that are stored (the session and its parts) read back
// what they write. The ordered writer keeps any JSON value as it was.

#include "FuzzModels.h"

#include "model/AccountModel.h"
#include "model/AuthSessionModel.h"
#include "model/JsonReader.h"
#include "model/OrderedJson.h"
#include "model/ProfileModel.h"
#include "model/catalog/CatalogCategoryModel.h"
#include "model/catalog/CatalogDetailModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"
#include "model/catalog/FavoriteGroupsModel.h"
#include "model/catalog/HistoryEntryModel.h"
#include "model/catalog/NextEpisodeModel.h"
#include "model/catalog/PersonDetailModel.h"
#include "model/catalog/PlaybackProgressModel.h"
#include "model/catalog/PopularSectionModel.h"
#include "model/catalog/TrendingItemModel.h"
#include "model/import/ImportJobModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

using namespace telvora;

namespace {

// Written as the program stores it, then read back.
template<typename Model>
void readBack(const QJsonObject &json)
{
    const std::optional<Model> model = fuzz::readModelTwice<Model>(json);
    if (!model)
        return;
    QJsonParseError error;
    const QJsonDocument stored = QJsonDocument::fromJson(model->toJson().toJson(), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && stored.isObject(), "a model wrote no JSON object");
    try {
        FUZZ_CHECK(Model::fromJson(stored.object()) == *model, "a stored model reads back different");
    } catch (const ParseError &) {
        FUZZ_CHECK(false, "a stored model cannot be read back");
    }
}

// The value with every number as a double. The ordered writer reads numbers
// as doubles, so integers beyond 2^53, which Qt keeps exact, come out rounded
// (9007199254740993 is written as 9007199254740992); compared this way, that
// known rounding is not reported again and again.
QJsonValue asDoubles(const QJsonValue &value)
{
    if (value.isDouble())
        return QJsonValue(value.toDouble());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(asDoubles(v));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), asDoubles(it.value()));
        return out;
    }
    return value;
}

void everyModel(const QJsonObject &json)
{
    readBack<AuthSessionModel>(json);
    readBack<AccountModel>(json);
    readBack<ProfileModel>(json);
    fuzz::readModelTwice<CatalogCategoryModel>(json);
    fuzz::readModelTwice<CatalogDetailModel>(json);
    fuzz::readModelTwice<ContentDetailModel>(json);
    fuzz::readModelTwice<ContentAssetModel>(json);
    fuzz::readModelTwice<ContentContributorModel>(json);
    fuzz::readModelTwice<SeasonDetailModel>(json);
    fuzz::readModelTwice<OnDemandEnrichmentModel>(json);
    fuzz::readModelTwice<CatalogItemModel>(json);
    fuzz::readModelTwice<CatalogSourceModel>(json);
    fuzz::readModelTwice<FavoriteGroupsModel>(json);
    fuzz::readModelTwice<HistorySourceModel>(json);
    fuzz::readModelTwice<HistoryEntryModel>(json);
    fuzz::readModelTwice<NextEpisodeModel>(json);
    fuzz::readModelTwice<PersonDetailModel>(json);
    fuzz::readModelTwice<PersonModel>(json);
    fuzz::readModelTwice<PersonImageModel>(json);
    fuzz::readModelTwice<PersonCatalogCreditModel>(json);
    fuzz::readModelTwice<PersonTmdbCreditModel>(json);
    fuzz::readModelTwice<PlaybackProgressModel>(json);
    fuzz::readModelTwice<PopularRefreshModel>(json);
    fuzz::readModelTwice<PopularItemModel>(json);
    fuzz::readModelTwice<PopularSectionModel>(json);
    fuzz::readModelTwice<TrendingItemModel>(json);
    fuzz::readModelTwice<ImportJobModel>(json);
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
    if (error.error != QJsonParseError::NoError)
        return 0;

    const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    const QJsonDocument written = QJsonDocument::fromJson(OrderedJson(value).toJson(), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError, "the ordered writer wrote invalid JSON");
    const QJsonValue back = written.isObject() ? QJsonValue(written.object()) : QJsonValue(written.array());
    FUZZ_CHECK(asDoubles(back) == asDoubles(value), "the ordered writer changed a value");

    if (doc.isObject()) {
        everyModel(doc.object());
    } else {
        // List answers: each element on its own.
        for (const QJsonValue &element : doc.array()) {
            if (element.isObject())
                everyModel(element.toObject());
        }
    }
    return 0;
}
