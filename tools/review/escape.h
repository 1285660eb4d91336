// The review's escaping of names on its standard output.
#pragma once

// Names written on the review's standard output, one field of a
// tab-separated line each, escaped so that no name can break a line or a
// field and every byte can be read back.

#include <string>
#include <string_view>

namespace jumpbot::review {

// `text` with a tab as \t, a line feed as \n, a backslash as \\, and every
// other control byte (0x00 to 0x1f, 0x7f) and every byte that is not part
// of well-formed UTF-8 (stray continuation bytes, cut or overlong
// sequences, surrogates, code points above U+10FFFF) as \xNN, two
// lowercase hexadecimal digits. Well-formed UTF-8 (Chinese, say) stays as
// it is.
std::string escapedText(std::string_view text);

}  // namespace jumpbot::review
