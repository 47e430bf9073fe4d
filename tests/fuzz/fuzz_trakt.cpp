// The backend's Trakt answers through every Trakt model, and what the overlay
// makes of them: the import and review cards, the review's range and paging,
// the rows' details. Reading is deterministic, refusals are ParseErrors with
// a text, and the paging values stay where the overlay can count with them.

#include "FuzzModels.h"

#include "controller/trakt/TraktRules.h"
#include "model/JsonReader.h"
#include "model/trakt/TraktModels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

using namespace telvora;
using namespace telvora::trakt_view;

namespace {

// Each JSON object in the input, either the whole document or an object inside a top-level array,
// is offered by everyModel to the Trakt models in turn, whatever shape it has. Models that read go
// on to the view functions: jobs through checkJob, a review page through checkPage, and the
// optional job and page together to reviewCardText. Nothing is kept from one input to the next.
// Input that is not JSON ends early with no check made.
void checkPage(const TraktReconciliationPageModel &page)
{
    const qint64 last = lastPage(page);
    FUZZ_CHECK(last >= 1, "no last page");
    // Ties two separate answers together: if lastPage gives 3, page 3 must not claim a next page,
    // while page 2 may.
    FUZZ_CHECK(!page.hasNext() || page.page < last, "a next page past the last one");
    FUZZ_CHECK(rangeText(page).endsWith(QStringLiteral(" de ") + QString::number(page.total)),
               "a range that does not end in its total");
    // The results are dropped on purpose; the calls only have to get through whatever an item
    // holds.
    for (const TraktReconciliationItemModel &item : page.items) {
        localDetails(item.local);
        candidateDetails(item.candidate);
    }
    FUZZ_CHECK(page.page >= 1 && page.page <= TraktReconciliationPageModel::maxPage,
               "a page number out of range");
    FUZZ_CHECK(page.pageSize >= 1 && page.pageSize <= TraktReconciliationPageModel::maxPageSize,
               "a page size out of range");
    FUZZ_CHECK(page.total >= 0 && page.total <= TraktReconciliationPageModel::maxTotal,
               "a total out of range");
}

void checkJob(const TraktImportJobModel &job)
{
    const QString text = importCardText(job);
    FUZZ_CHECK(!text.isEmpty(), "an import card without text");
}

void everyModel(const QJsonObject &json)
{
    fuzz::readModelTwice<TraktStatusModel>(json);
    fuzz::readModelTwice<TraktConnectionModel>(json);
    if (const auto device = fuzz::readModelTwice<TraktDeviceAuthModel>(json))
        openableVerificationUrl(device->verificationUrl);
    const std::optional<TraktImportJobModel> job = fuzz::readModelTwice<TraktImportJobModel>(json);
    if (job)
        checkJob(*job);
    // A start model holds its job outright, while a process model may come without one, so the
    // latter is tested before it is followed.
    if (const auto start = fuzz::readModel<TraktImportStartModel>(json))
        checkJob(start->job);
    if (const auto process = fuzz::readModel<TraktImportProcessModel>(json); process && process->job)
        checkJob(*process->job);
    fuzz::readModelTwice<TraktReconciliationLocalModel>(json);
    fuzz::readModelTwice<TraktReconciliationCandidateModel>(json);
    fuzz::readModelTwice<TraktReconciliationItemModel>(json);
    const std::optional<TraktReconciliationPageModel> page = fuzz::readModelTwice<TraktReconciliationPageModel>(json);
    if (page)
        checkPage(*page);
    // Both go in as optionals, even when neither was read, so the card text is also made with the
    // job, the page or both absent.
    reviewCardText(job, page);
    if (const auto sent = fuzz::readModel<TraktReconciliationSendPageResultModel>(json))
        pageSentMessage(sent->sent, sent->failed);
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
    if (doc.isObject()) {
        everyModel(doc.object());
    } else {
        // Only objects directly in the array count; numbers, texts and nested arrays are passed
        // over.
        for (const QJsonValue &element : doc.array()) {
            if (element.isObject())
                everyModel(element.toObject());
        }
    }
    return 0;
}
