/*
 * Builds multicast DNS queries and parses received messages, working directly on bytes.
 * parseMessage moves one position through the header, the questions and then the records, with
 * readName expanding compressed names and readRdata decoding the part that depends on the record
 * type. The integer readers do no bounds checks, so the code around them tests the length before
 * calling. Names come out as dotted text, compared without regard to ASCII case by sameName and
 * isUnder, and txtAttributes splits TXT strings into keys and values.
 */
#include "platform/cast/chromecast/MdnsMessage.h"

namespace telvora::cast::mdns {

namespace {

constexpr std::size_t headerSize = 12;

// Big-endian: the bytes 0x01 0x02 give 258. The caller must have made sure that at + 1 is inside
// the data.
std::uint16_t read16(std::span<const std::uint8_t> d, std::size_t at)
{
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

std::uint32_t read32(std::span<const std::uint8_t> d, std::size_t at)
{
    // Widening before the shift matters: a byte of 0x80 or more, promoted to int, would be shifted
    // into the sign bit.
    return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8)
        | std::uint32_t(d[at + 3]);
}

void put16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
}

// Folds ASCII letters alone, whatever the locale, so the bytes of UTF-8 text stay unchanged.
char lowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads the type-specific part of `record` from rdata [begin, end). Returns
// false when the rdata does not hold what its type promises.
bool readRdata(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end, Record &record)
{
    // Names inside rdata may point anywhere earlier, but their own bytes must
    // stay inside the rdata.
    const auto nameAt = [&](std::size_t at, std::string &out) {
        std::size_t next = 0;
        // The view is cut at the end of the rdata but still starts at the message start, because
        // compression pointers count from there.
        auto name = readName(data.first(end), at, next);
        if (!name)
            return false;
        out = std::move(*name);
        return true;
    };
    switch (record.type) {
    case typePtr: return nameAt(begin, record.ptrTarget);
    case typeSrv:
        // Six bytes of fixed fields plus at least one byte of name.
        if (end - begin < 7)
            return false;
        record.srv.priority = read16(data, begin);
        record.srv.weight = read16(data, begin + 2);
        record.srv.port = read16(data, begin + 4);
        return nameAt(begin + 6, record.srv.target);
    case typeTxt: {
        // TXT rdata is a run of strings, each behind a length byte: 3 'a' '=' '1' yields "a=1". A
        // zero length adds an empty string, and empty rdata yields none.
        std::size_t at = begin;
        while (at < end) {
            const std::size_t len = data[at];
            if (at + 1 + len > end)
                return false;
            record.txt.emplace_back(reinterpret_cast<const char *>(data.data() + at + 1), len);
            at += 1 + len;
        }
        return true;
    }
    case typeA:
        if (end - begin != 4)
            return false;
        // The first octet of the address ends up in the highest byte.
        record.ipv4 = read32(data, begin);
        return true;
    // Records of other types are kept, with just their common fields filled in.
    default: return true;
    }
}

} // namespace

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = lowerChar(c);
    return out;
}

bool sameName(std::string_view a, std::string_view b)
{
    // Equal sizes also keep the index into b within range below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerChar(a[i]) != lowerChar(b[i]))
            return false;
    }
    return true;
}

// True for the parent itself and for names ending in a dot plus the parent. With parent "b.local",
// "a.b.local" has cut 2 and a dot at index 1, so it matches; "axb.local" has an 'x' there and does
// not.
bool isUnder(std::string_view name, std::string_view parent)
{
    if (sameName(name, parent))
        return true;
    if (name.size() <= parent.size() + 1)
        return false;
    const std::size_t cut = name.size() - parent.size();
    return name[cut - 1] == '.' && sameName(name.substr(cut), parent);
}

// Returns an empty vector for a name that cannot be encoded. One trailing dot is accepted and
// gives the same bytes as the name without it.
std::vector<std::uint8_t> buildQuery(std::string_view name, std::uint16_t type, bool unicastResponse)
{
    std::vector<std::uint8_t> out;
    out.reserve(headerSize + name.size() + 6);
    put16(out, 0); // id: multicast DNS queries use 0
    put16(out, 0); // flags: standard query
    put16(out, 1); // one question
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);

    // Starts at 1 for the closing zero byte; "local" then adds 6, making 7.
    std::size_t wire = 1;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string_view::npos)
            dot = name.size();
        const std::size_t len = dot - start;
        wire += len + 1;
        // A zero length would end the name early, and lengths above 63 would run into the two top
        // bits that mark a pointer.
        if (len == 0 || len > 63 || wire > maxNameWireLength)
            return {};
        out.push_back(static_cast<std::uint8_t>(len));
        out.insert(out.end(), name.begin() + start, name.begin() + dot);
        start = dot + 1;
    }
    out.push_back(0);
    put16(out, type);
    // The top bit of the class field asks for a unicast reply; parseMessage splits off the same
    // bit.
    put16(out, static_cast<std::uint16_t>(classIn | (unicastResponse ? 0x8000 : 0)));
    return out;
}

// On success, next is the offset just after the name where it was first met, not where a pointer
// led. With "local" stored at 12 and the bytes 1 'a' 0xC0 0x0C at 30, reading at 30 gives
// "a.local" and sets next to 34. After a failure, next must not be used.
std::optional<std::string> readName(std::span<const std::uint8_t> data, std::size_t offset, std::size_t &next)
{
    std::string out;
    std::size_t pos = offset;
    // Every pointer must land before the start of the run of labels it ends,
    // so the runs move strictly backwards and no sequence of pointers loops.
    std::size_t runStart = offset;
    // Counts label bytes across jumps, so the length limit applies to the expanded name.
    std::size_t wire = 1;
    int jumps = 0;
    bool jumped = false;
    for (;;) {
        if (pos >= data.size())
            return std::nullopt;
        const std::uint8_t len = data[pos];
        if ((len & 0xc0) == 0xc0) {
            if (pos + 1 >= data.size())
                return std::nullopt;
            const std::size_t target = (std::size_t(len & 0x3f) << 8) | data[pos + 1];
            if (target >= runStart || ++jumps > maxPointerJumps)
                return std::nullopt;
            // Later jumps must not move next, since the caller resumes after the first pointer.
            if (!jumped) {
                next = pos + 2;
                jumped = true;
            }
            pos = target;
            runStart = target;
            continue;
        }
        if ((len & 0xc0) != 0)
            return std::nullopt; // extended and reserved label types
        if (len == 0) {
            if (!jumped)
                next = pos + 1;
            return out;
        }
        wire += std::size_t(len) + 1;
        if (wire > maxNameWireLength || pos + 1 + len > data.size())
            return std::nullopt;
        if (!out.empty())
            out.push_back('.');
        out.append(reinterpret_cast<const char *>(data.data() + pos + 1), len);
        pos += 1 + std::size_t(len);
    }
}

// None is returned just for data shorter than the header. When a later entry is cut short or has
// an unreadable name, what was read before it is returned with truncated set.
std::optional<Message> parseMessage(std::span<const std::uint8_t> data)
{
    if (data.size() < headerSize)
        return std::nullopt;
    Message message;
    message.id = read16(data, 0);
    message.flags = read16(data, 2);
    const std::size_t questions = read16(data, 4);
    // The answer, authority and additional sections are read as one list, so a record does not
    // tell which it came from.
    const std::size_t records = std::size_t(read16(data, 6)) + read16(data, 8) + read16(data, 10);

    std::size_t pos = headerSize;
    // Questions past the limit are still walked, because the records begin where the last question
    // ends.
    for (std::size_t i = 0; i < questions; ++i) {
        std::size_t next = 0;
        auto name = readName(data, pos, next);
        if (!name || next + 4 > data.size()) {
            message.truncated = true;
            return message;
        }
        // Questions cost no more memory than their bytes, but keep them
        // bounded like the records.
        if (message.questions.size() < maxRecords) {
            Question q;
            q.name = std::move(*name);
            q.type = read16(data, next);
            const std::uint16_t qclass = read16(data, next + 2);
            q.qclass = qclass & 0x7fff;
            q.unicastResponse = (qclass & 0x8000) != 0;
            message.questions.push_back(std::move(q));
        }
        pos = next + 4;
    }

    for (std::size_t i = 0; i < records; ++i) {
        if (message.records.size() >= maxRecords)
            break;
        std::size_t next = 0;
        auto name = readName(data, pos, next);
        // The ten bytes are type, class, TTL and rdata length.
        if (!name || next + 10 > data.size()) {
            message.truncated = true;
            return message;
        }
        Record record;
        record.name = std::move(*name);
        record.type = read16(data, next);
        const std::uint16_t rclass = read16(data, next + 2);
        // For a class field of 0x8001 this gives class 1 with cacheFlush set.
        record.rclass = rclass & 0x7fff;
        record.cacheFlush = (rclass & 0x8000) != 0;
        record.ttl = read32(data, next + 4);
        const std::size_t rdlength = read16(data, next + 8);
        const std::size_t rdata = next + 10;
        // readRdata relies on this check, as it reads up to the given end without comparing it to
        // the message size.
        if (rdata + rdlength > data.size()) {
            message.truncated = true;
            return message;
        }
        // A record whose rdata is malformed is dropped; its length still
        // frames the rest of the message, so reading goes on.
        if (readRdata(data, rdata, rdata + rdlength, record))
            message.records.push_back(std::move(record));
        pos = rdata + rdlength;
    }
    return message;
}

// The first use of a key wins and input order is kept: "ID=1", "id=2", "flag" give id with "1" and
// flag with an empty value. Strings with nothing before the '=' are skipped.
std::vector<std::pair<std::string, std::string>> txtAttributes(const std::vector<std::string> &strings)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string &s : strings) {
        const std::size_t eq = s.find('=');
        std::string key = lowerAscii(std::string_view(s).substr(0, eq));
        if (key.empty())
            continue;
        bool seen = false;
        for (const auto &kv : out)
            seen = seen || kv.first == key;
        if (seen)
            continue;
        // Splitting at the first '=' leaves later ones in the value, so "a=b=c" gives "b=c".
        out.emplace_back(std::move(key), eq == std::string::npos ? std::string() : s.substr(eq + 1));
    }
    return out;
}

} // namespace telvora::cast::mdns
