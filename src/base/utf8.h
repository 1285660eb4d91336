// Well-formed UTF-8: what a sequence's first byte allows.
#pragma once

// The rule of well-formed UTF-8 that the readers of names and typed text
// share.

namespace jumpbot {

// What the first byte of a UTF-8 sequence allows.
struct Utf8Lead {
  int length = 0;            // bytes in the sequence: 2 to 4; 0 when `first` starts none
  unsigned char low = 0x80;  // the range of the second byte, which excludes
  unsigned char high = 0xBF;  // overlong forms, surrogates and values beyond U+10FFFF
};

// The sequence that `first` starts, when it starts one of two to four bytes
// (its third and fourth bytes are 0x80 to 0xBF); length 0 for an ASCII
// byte, a continuation byte and the bytes that never occur in UTF-8.
constexpr Utf8Lead utf8Lead(unsigned char first) {
  Utf8Lead lead;
  if (first >= 0xC2 && first <= 0xDF) {
    lead.length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    lead.length = 3;
    if (first == 0xE0) lead.low = 0xA0;
    if (first == 0xED) lead.high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    lead.length = 4;
    if (first == 0xF0) lead.low = 0x90;
    if (first == 0xF4) lead.high = 0x8F;
  }
  return lead;
}

}  // namespace jumpbot
