#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The small part of the DNS message format that multicast DNS service
// discovery needs: building a PTR question and reading the PTR, SRV, TXT and A
// records of an answer. Free of Qt so it can be checked on its own. Every
// input is treated as hostile: parsing never reads outside the buffer, follows
// a bounded number of compression pointers (each strictly backwards) and keeps
// a bounded number of records.
namespace telvora::cast::mdns {

inline constexpr std::uint16_t typeA = 1;
inline constexpr std::uint16_t typePtr = 12;
inline constexpr std::uint16_t typeTxt = 16;
inline constexpr std::uint16_t typeAaaa = 28;
inline constexpr std::uint16_t typeSrv = 33;
inline constexpr std::uint16_t classIn = 1;

// Largest message multicast DNS allows; longer datagrams are read up to here.
inline constexpr std::size_t maxMessageSize = 9000;
// Records (answers, authorities and additionals together) kept per message.
inline constexpr std::size_t maxRecords = 256;
// Compression pointers followed while reading one name.
inline constexpr int maxPointerJumps = 32;
// Longest name on the wire, as DNS defines it.
inline constexpr std::size_t maxNameWireLength = 255;

struct Question {
    std::string name;
    std::uint16_t type = 0;
    std::uint16_t qclass = 0;
    bool unicastResponse = false;
};

struct SrvData {
    std::uint16_t priority = 0;
    std::uint16_t weight = 0;
    std::uint16_t port = 0;
    std::string target;
};

// One resource record. Only the fields of its own type are filled; records of
// other types keep just the header.
struct Record {
    std::string name;
    std::uint16_t type = 0;
    std::uint16_t rclass = 0;
    bool cacheFlush = false;
    std::uint32_t ttl = 0;

    std::string ptrTarget;        // PTR
    SrvData srv;                  // SRV
    std::vector<std::string> txt; // TXT character strings, raw
    std::uint32_t ipv4 = 0;       // A, host byte order
};

struct Message {
    std::uint16_t id = 0;
    std::uint16_t flags = 0;
    std::vector<Question> questions;
    std::vector<Record> records;
    // The message ended (or broke) before all the records its header counts;
    // `records` holds those read completely before that point.
    bool truncated = false;

    bool isResponse() const { return (flags & 0x8000) != 0; }
};

// A one-question query for `name` (dotted, without the final dot). With
// `unicastResponse` the question asks responders to answer the sender
// directly, which a socket that could not bind the multicast port needs.
// Returns an empty buffer when the name cannot be encoded.
std::vector<std::uint8_t> buildQuery(std::string_view name, std::uint16_t type, bool unicastResponse);

// Nothing when not even the 12-byte header is there.
std::optional<Message> parseMessage(std::span<const std::uint8_t> data);

// Reads the name at `offset`. On success returns it (labels joined by '.',
// "" for the root) and sets `next` to the first byte after the name's own
// bytes in place (a pointer counts as two bytes).
std::optional<std::string> readName(std::span<const std::uint8_t> data, std::size_t offset,
                                    std::size_t &next);

// ASCII case-insensitive equality, as DNS compares names.
bool sameName(std::string_view a, std::string_view b);
// True when `name` is `parent` or ends in "." + `parent` (case-insensitive).
bool isUnder(std::string_view name, std::string_view parent);
std::string lowerAscii(std::string_view text);

// The key=value pairs of TXT strings (RFC 6763): keys in lower case, the
// first occurrence of a key wins, a string without '=' is a key with an empty
// value, strings with an empty key are skipped.
std::vector<std::pair<std::string, std::string>> txtAttributes(const std::vector<std::string> &strings);

} // namespace telvora::cast::mdns
