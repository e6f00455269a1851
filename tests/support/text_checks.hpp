// Checks of generated text that several tests and fuzz harnesses share.
#pragma once

#include <string_view>

namespace fx::test {

// True when every byte is below 0x80.
bool IsSevenBit(std::string_view text);

// True when the text is well-formed UTF-8: no stray or missing continuation bytes, no
// overlong form, no surrogate, nothing above U+10FFFF.
bool IsUtf8(std::string_view text);

}  // namespace fx::test
