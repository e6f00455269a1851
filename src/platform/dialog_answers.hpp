// The answer codes of the dialogs, as the Windows message boxes give them.
#pragma once

#include <cstdint>

namespace fx::platform {

// Result of ShowMessage: the OK button.
inline constexpr std::int32_t kIdOk = 1;
// Result of AskYesNo for the Yes button.
inline constexpr std::int32_t kIdYes = 6;
// Result of AskYesNo for the No button.
inline constexpr std::int32_t kIdNo = 7;

}  // namespace fx::platform
