// The gateway's answers: any body under a set of HTTP statuses through the
// envelope checks, then whatever failed through processCatch, as ApiService
// does with every answer.

#include "FuzzSupport.h"

#include "service/api/ApiHandler.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <iterator>

using namespace telvora;

namespace {

// The list holds both edges of the accepted range (200 and 299), both sides of the server failure
// limit (499 and 500), and the statuses that need their own exception type (401, 403 and 404).
constexpr int statuses[] = {200, 201, 299, 0, 100, 302, 400, 401, 403, 404, 422, 499, 500, 503};

// The pointer form of dynamic_cast gives null on a mismatch instead of throwing, and it also
// matches classes derived from Kind.
template<typename Kind>
bool is(const std::exception &e)
{
    return dynamic_cast<const Kind *>(&e) != nullptr;
}

// Works in two steps: the envelope checks either accept the body or throw, and a caught failure is
// then passed to processCatch, which must turn it into an ApiException with a text. A broken check
// aborts the process, so the handlers here cannot swallow it.
void judge(const QByteArray &body, int status)
{
    const QString endpoint = QStringLiteral("fuzz_endpoint.php");
    std::exception_ptr failure;
    try {
        const QJsonObject dados = ApiHandler::validateRawGatewayResponse(body, endpoint, status);
        FUZZ_CHECK(status >= 200 && status <= 299, "an answer outside 2xx was accepted");
        // The body is parsed again here, so the verdict does not rest on the validator's own
        // reading. A missing or non-string "status" compares unequal and fails.
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        FUZZ_CHECK(doc.isObject()
                       && doc.object().value(QStringLiteral("status")) == QStringLiteral("success"),
                   "an envelope without status \"success\" was accepted");
    } catch (const ApiException &e) {
        // The exception_ptr keeps the exception alive after this handler ends, so it can be mapped
        // below.
        failure = std::current_exception();
        FUZZ_CHECK(!e.message().isEmpty(), "an ApiException without text");
        // Other statuses, such as 302 or 422, only need a text; no particular type is demanded of
        // them.
        if (status == 401 || status == 403)
            FUZZ_CHECK(is<ApiSessionExpiredException>(e), "401/403 is not a session expiry");
        else if (status == 404)
            FUZZ_CHECK(is<ApiNotFoundException>(e), "404 is not 'not found'");
        else if (status >= 500)
            FUZZ_CHECK(is<ApiServerException>(e), "5xx is not a server failure");
    } catch (const GatewayFormatError &) {
        failure = std::current_exception();
        // A format error is a verdict on the body, so it may come with 200 or 400, but 401, 403,
        // 404 and 5xx must be decided before the body counts.
        FUZZ_CHECK(status != 401 && status != 403 && status != 404 && status < 500,
                   "the body was judged before the status");
    } catch (...) {
        FUZZ_CHECK(false, "the envelope checks threw something other than an ApiException or a format error");
    }

    // A null pointer means the body was accepted and there is nothing to map.
    if (!failure)
        return;
    const std::exception_ptr mapped = ApiHandler::processCatch(failure, QString(), endpoint);
    try {
        // Rethrowing is how the type behind an exception_ptr is examined. It needs a non-null
        // pointer, so processCatch has to return one for every failure.
        std::rethrow_exception(mapped);
    } catch (const ApiException &e) {
        FUZZ_CHECK(!e.message().isEmpty(), "processCatch gave an ApiException without text");
    } catch (...) {
        FUZZ_CHECK(false, "processCatch gave something other than an ApiException");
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
    for (const int status : statuses)
        judge(body, status);

    // Strict UTF-8 replaces nothing: what it accepts encodes back to the
    // same bytes (a leading byte-order mark included).
    try {
        // A refusal is a valid outcome: it lands in the empty handler below and skips the message
        // checks.
        const QString text = ApiHandler::decodeUtf8Strict(body);
        FUZZ_CHECK(text.toUtf8() == body, "strict UTF-8 decoding changed the bytes");
        const QString shown = ApiHandler::_sanitizeGatewayMessage(QStringLiteral("fuzz"), text);
        // This holds for whatever text was decoded, so even a blank one must give something to
        // show.
        FUZZ_CHECK(!shown.isEmpty() && shown == shown.trimmed(), "a shown message is empty or untrimmed");
        FUZZ_CHECK(shown.size() <= ApiHandler::maxShownMessageLength, "a shown message is too long");
        for (const QChar c : shown) {
            // Line feeds and tabs count as Other_Control, so they are barred as well. U+202E and
            // U+2067 are format characters, which that category does not cover, so they are tested
            // by value.
            FUZZ_CHECK(c.category() != QChar::Other_Control && c != QChar(0x202E) && c != QChar(0x2067),
                       "a shown message holds a control or direction-override character");
        }
    } catch (const GatewayFormatError &) {
    }
    return 0;
}
