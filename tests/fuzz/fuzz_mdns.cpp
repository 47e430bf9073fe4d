// Multicast DNS answers from the LAN: parsing stays inside its bounds and
// keeps its limits, TXT attributes follow their rules, and every question name
// read from the wire builds a query that parses back to the same question.

#include "FuzzSupport.h"

#include "platform/cast/chromecast/MdnsMessage.h"

#include <set>
#include <span>

using namespace telvora::cast::mdns;

namespace {

void checkName(const std::string &name)
{
    // Labels and the dots between them fit in the wire form's 255 bytes.
    FUZZ_CHECK(name.size() < maxNameWireLength, "a name longer than DNS allows");
}

void checkQueryRoundTrip(const Question &question)
{
    // A label may hold a dot on the wire; the dotted form cannot say so. A
    // name ending in such a dot reads like one written with its final dot,
    // which buildQuery drops.
    if (!question.name.empty() && question.name.back() == '.')
        return;
    const std::vector<std::uint8_t> query = buildQuery(question.name, question.type,
                                                       question.unicastResponse);
    if (query.empty())
        return; // empty labels (two dots in a row) cannot be written
    const std::optional<Message> parsed = parseMessage(query);
    FUZZ_CHECK(parsed && !parsed->truncated && parsed->questions.size() == 1 && parsed->records.empty(),
               "a built query does not parse as one question");
    const Question &back = parsed->questions.front();
    FUZZ_CHECK(back.name == question.name && back.type == question.type && back.qclass == classIn
                   && back.unicastResponse == question.unicastResponse,
               "a built query parses to another question");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<Message> message = parseMessage(bytes);
    if (!message) {
        FUZZ_CHECK(size < 12, "a message with a whole header was refused");
        return 0;
    }
    FUZZ_CHECK(message->questions.size() <= maxRecords, "more questions than the limit");
    FUZZ_CHECK(message->records.size() <= maxRecords, "more records than the limit");

    for (const Question &q : message->questions) {
        checkName(q.name);
        checkQueryRoundTrip(q);
    }
    for (const Record &r : message->records) {
        checkName(r.name);
        if (r.type == typePtr)
            checkName(r.ptrTarget);
        if (r.type == typeSrv)
            checkName(r.srv.target);
        std::size_t txtBytes = 0;
        for (const std::string &s : r.txt) {
            FUZZ_CHECK(s.size() <= 255, "a TXT string longer than its length byte allows");
            txtBytes += s.size() + 1;
        }
        FUZZ_CHECK(txtBytes <= size, "TXT strings larger than the message");

        std::set<std::string> keys;
        for (const auto &[key, value] : txtAttributes(r.txt)) {
            FUZZ_CHECK(!key.empty() && key == lowerAscii(key), "a TXT key empty or not in lower case");
            FUZZ_CHECK(keys.insert(key).second, "a TXT key given twice");
        }
        FUZZ_CHECK(isUnder(r.name, r.name), "a name is not under itself");
    }

    // Any offset: the name read there ends inside the buffer.
    for (std::size_t offset = 12; offset < size && offset < 64; ++offset) {
        std::size_t next = 0;
        if (const std::optional<std::string> name = readName(bytes, offset, next)) {
            checkName(*name);
            FUZZ_CHECK(next > offset && next <= size, "a name ends outside the buffer");
        }
    }
    return 0;
}
