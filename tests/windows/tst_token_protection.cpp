// The system's per-user data protection, as the session store uses it: every
// secret comes back as it went in, and damaged data is refused.
#include "Check.h"

#include "platform/TokenProtector_win.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

using telvora::platform::win::protectForCurrentUser;
using telvora::platform::win::unprotectForCurrentUser;
using Bytes = std::vector<unsigned char>;

namespace {

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

bool contains(const Bytes &haystack, const Bytes &needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

void secretsRoundTrip()
{
    Bytes large(64 * 1024);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<unsigned char>(i * 31 + 7);
    const struct {
        const char *name;
        Bytes plain;
    } secrets[] = {
        {"access token", bytesOf("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJwcm9maWxlLTEifQ.c2lnbmF0dXJlLWJ5dGVz")},
        {"refresh token", bytesOf("rt_5f1c9a0e-7d44-4f0b-9a51-2c3e4d5f6a7b")},
        {"one byte", {0x41}},
        {"zero and high bytes", {0x00, 0xff, 0x00, 0x10, 0x80, 0x00, 0x00}},
        {"64 KiB", large},
        {"empty", {}},
    };
    for (const auto &secret : secrets) {
        const auto blob = protectForCurrentUser(secret.plain);
        if (!CHECK_AT(blob.has_value(), secret.name))
            continue;
        CHECK_AT(!blob->empty(), secret.name);
        if (secret.plain.size() >= 8)
            CHECK_AT(!contains(*blob, secret.plain), secret.name);
        const auto back = unprotectForCurrentUser(*blob);
        CHECK_AT(back.has_value() && *back == secret.plain, secret.name);
    }
}

void damagedDataIsRefused()
{
    const auto protectedBlob = protectForCurrentUser(bytesOf("rt_0123456789abcdef"));
    if (!CHECK(protectedBlob.has_value()))
        return;
    const Bytes &blob = *protectedBlob;

    std::vector<std::pair<std::string, Bytes>> damaged;
    damaged.push_back({"empty", {}});
    damaged.push_back({"one byte short", Bytes(blob.begin(), blob.end() - 1)});
    damaged.push_back({"first half", Bytes(blob.begin(), blob.begin() + blob.size() / 2)});
    damaged.push_back({"all zero", Bytes(blob.size(), 0)});
    Bytes noise(blob.size());
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<unsigned char>(i * 131 + 17);
    damaged.push_back({"noise", noise});
    Bytes header = blob;
    header[0] ^= 0x01;
    damaged.push_back({"first byte flipped", header});
    // The blob ends with its integrity check: any change there is caught.
    for (size_t back = 1; back <= 16; ++back) {
        Bytes flipped = blob;
        flipped[blob.size() - back] ^= 0x20;
        damaged.push_back({"byte " + std::to_string(back) + " from the end flipped", flipped});
    }

    for (const auto &[name, bytes] : damaged)
        CHECK_AT(!unprotectForCurrentUser(bytes).has_value(), name);
    // The intact blob still opens after all that.
    CHECK(unprotectForCurrentUser(blob).has_value());
}

} // namespace

int main()
{
    secretsRoundTrip();
    damagedDataIsRefused();
    return wintest::finish("tst_token_protection");
}
