// Frames of the Chromecast channel: decoding untrusted records, the codec's
// round trips both ways, and the frame reader, which must hand out the same
// frames however the stream is cut into reads.

#include "FuzzSupport.h"

#include "platform/cast/chromecast/CastChannelMessage.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

using namespace telvora::cast::channel;

namespace {

struct Frames {
    std::vector<std::string> bodies;
    bool oversized = false;
    std::size_t buffered = 0;
    bool operator==(const Frames &) const = default;
};

// Feeds `stream` in reads of the given sizes (cycled), collecting frames after
// each read.
Frames readFrames(std::string_view stream, const std::vector<std::size_t> &cuts)
{
    FrameReader reader;
    Frames out;
    std::size_t at = 0;
    std::size_t cut = 0;
    while (at < stream.size()) {
        const std::size_t n = std::min(stream.size() - at,
                                       cuts.empty() ? stream.size() : cuts[cut++ % cuts.size()]);
        reader.append(stream.substr(at, n));
        at += n;
        for (;;) {
            std::string body;
            const FrameReader::Status status = reader.next(body);
            if (status == FrameReader::Status::needMore)
                break;
            if (status == FrameReader::Status::oversized) {
                out.oversized = true;
                break;
            }
            FUZZ_CHECK(body.size() <= maxFrameSize, "a frame over the limit was handed out");
            out.bodies.push_back(std::move(body));
        }
        if (out.oversized)
            break;
    }
    out.buffered = out.oversized ? 0 : reader.buffered();
    return out;
}

void checkRoundTrip(const CastMessage &message)
{
    const std::string encoded = encode(message);
    const std::optional<CastMessage> back = decode(encoded);
    FUZZ_CHECK(back && *back == message, "decode(encode(message)) differs from the message");

    const std::string framed = frame(message);
    if (encoded.size() > maxFrameSize) {
        FUZZ_CHECK(framed.empty(), "a record over the limit was framed");
        return;
    }
    const Frames frames = readFrames(framed, {});
    FUZZ_CHECK(frames.bodies.size() == 1 && frames.bodies.front() == encoded && frames.buffered == 0,
               "a framed record does not come out of the reader whole");
}

// A message built from the bytes themselves: its text fields can hold any
// byte, empty or long.
CastMessage messageFrom(std::string_view bytes)
{
    CastMessage m;
    std::string *fields[] = {&m.sourceId, &m.destinationId, &m.nameSpace, &m.payloadUtf8};
    std::size_t field = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size() && field < std::size(fields); ++i) {
        if (i == bytes.size() || bytes[i] == '\0') {
            fields[field++]->assign(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    if (!bytes.empty() && (bytes.front() & 1)) {
        m.payloadType = PayloadType::binary;
        m.payloadBinary.swap(m.payloadUtf8);
    }
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    if (const std::optional<CastMessage> message = decode(bytes)) {
        FUZZ_CHECK(message->protocolVersion == 0, "a record of an unknown protocol version was accepted");
        // Unknown fields and the other payload kind are dropped on the way;
        // what is left survives the next round unchanged.
        const std::optional<CastMessage> again = decode(encode(*message));
        FUZZ_CHECK(again.has_value(), "a decoded message cannot be encoded and decoded again");
        checkRoundTrip(*again);
    }
    checkRoundTrip(messageFrom(bytes));

    // The same stream cut into reads of sizes taken from its first bytes.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < size && i < 8; ++i)
        cuts.push_back(1 + data[i] % 16);
    FUZZ_CHECK(readFrames(bytes, cuts) == readFrames(bytes, {}),
               "the frames depend on how the stream was cut");
    return 0;
}
