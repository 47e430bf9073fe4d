#pragma once

// The system's per-user data protection, without Qt (checked by the cross
// compiler). Data protected here can be read back only by the same user on the
// same computer.

#include <optional>
#include <vector>

namespace telvora::platform::win {

// None when the system refuses.
std::optional<std::vector<unsigned char>> protectForCurrentUser(const std::vector<unsigned char> &plain);
// None when the data is damaged or belongs to another user or computer.
std::optional<std::vector<unsigned char>> unprotectForCurrentUser(const std::vector<unsigned char> &blob);

} // namespace telvora::platform::win
