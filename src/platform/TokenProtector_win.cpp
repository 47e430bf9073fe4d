#include "platform/TokenProtector_win.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <wincrypt.h>

#include <limits>

namespace telvora::platform::win {

namespace {

std::optional<std::vector<unsigned char>> toVector(DATA_BLOB &out)
{
    std::vector<unsigned char> bytes(out.pbData, out.pbData + out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return bytes;
}

DATA_BLOB inputBlob(const std::vector<unsigned char> &bytes)
{
    // An empty vector may have no buffer, and a blob without one is refused
    // even when it holds no bytes: an empty secret still gets protected.
    static BYTE noBytes = 0;
    DATA_BLOB in{};
    in.cbData = static_cast<DWORD>(bytes.size());
    in.pbData = bytes.empty() ? &noBytes : const_cast<BYTE *>(bytes.data());
    return in;
}

} // namespace

std::optional<std::vector<unsigned char>> protectForCurrentUser(const std::vector<unsigned char> &plain)
{
    if (plain.size() > std::numeric_limits<DWORD>::max())
        return std::nullopt;
    DATA_BLOB in = inputBlob(plain);
    DATA_BLOB out{};
    // No description, no entropy, never a prompt: bound to the current user.
    if (!CryptProtectData(&in, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return toVector(out);
}

std::optional<std::vector<unsigned char>> unprotectForCurrentUser(const std::vector<unsigned char> &blob)
{
    if (blob.empty() || blob.size() > std::numeric_limits<DWORD>::max())
        return std::nullopt;
    DATA_BLOB in = inputBlob(blob);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return toVector(out);
}

} // namespace telvora::platform::win
