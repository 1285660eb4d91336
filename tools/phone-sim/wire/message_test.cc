// Tests of the transport message's encoder and decoder.

#include "phone-sim/wire/message.h"

#include <gtest/gtest.h>

#include <string>

namespace jumpbot::wire {
namespace {

using namespace std::string_literals;

// Checks the encoder against literal bytes, then feeds its output to the decoder, whole, in pieces
// and with single header bytes altered. The altered headers each break one rule, so the error text
// shows which check refused them. Byte offsets used here follow the header's words: 12 is the
// length, 16 the checksum, 20 the magic.
TEST(MessageTest, EncodesTheHeaderLittleEndianWithTheMagicAndTheChecksum) {
  const std::string bytes = encodeMessage({kOkay, 0x01020304, 7, "ab"}, true);
  EXPECT_EQ(bytes,
            "OKAY"s + "\x04\x03\x02\x01"s + "\x07\x00\x00\x00"s + "\x02\x00\x00\x00"s +
                "\xc3\x00\x00\x00"s /* 'a' + 'b' */ + "\xb0\xb4\xbe\xa6"s + "ab");
  // Without checksums the field is 0.
  EXPECT_EQ(encodeMessage({kOkay, 1, 2, "ab"}, false).substr(16, 4), "\0\0\0\0"s);
  EXPECT_EQ(commandName(kConnect), "CNXN");
  EXPECT_EQ(commandName(0x434e5953), "0x434e5953");  // SYNC: obsolete, not taken
}

TEST(MessageTest, DecodesMessagesFedInPiecesOfAnySize) {
  const std::string stream =
      encodeMessage({kConnect, kVersionSkipChecksum, 1 << 20, "host::"}, true) +
      encodeMessage({kOpen, 5, 0, "sync:\0"s}, true) + encodeMessage({kClose, 5, 9, ""}, true);
  // The messages end at bytes 30, 60 and 84, so pieces of 7 straddle the first two ends, single
  // bytes split every field, and the whole stream brings three messages in one feed.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
    MessageDecoder decoder;
    std::vector<Message> messages;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      decoder.feed(std::string_view(stream).substr(at, piece));
      Message message;
      MessageDecoder::Result result;
      while ((result = decoder.next(&message)) == MessageDecoder::Result::kMessage) {
        messages.push_back(message);
      }
      ASSERT_EQ(result, MessageDecoder::Result::kNeedMore);
    }
    ASSERT_EQ(messages.size(), 3u) << "pieces of " << piece;
    EXPECT_EQ(messages[0].command, kConnect);
    EXPECT_EQ(messages[0].arg0, kVersionSkipChecksum);
    EXPECT_EQ(messages[0].arg1, 1u << 20);
    EXPECT_EQ(messages[0].data, "host::");
    EXPECT_EQ(messages[1].data, "sync:\0"s);
    EXPECT_EQ(messages[2].arg1, 9u);
  }
}

TEST(MessageTest, RefusesHeadersTheProtocolDoesNotAllow) {
  std::string badMagic = encodeMessage({kWrite, 1, 2, "x"}, true);
  badMagic[20] ^= 1;
  // The encoder complements whatever command it is given, so the magic is right and only the
  // command check can refuse this.
  std::string unknown = encodeMessage({0x434e5953, 1, 2, ""}, true);  // SYNC
  std::string tooLong = encodeMessage({kWrite, 1, 2, ""}, true);
  // Bytes 12 and 14 make the length 0x00100001, 1048577. No payload follows, so kBad rather than
  // kNeedMore shows that the length is judged first.
  tooLong[12] = 1;  // a payload length of 1 MiB + 1
  tooLong[14] = 0x10;
  std::string badSum = encodeMessage({kWrite, 1, 2, "xyz"}, true);
  // The bytes sum to 120 + 121 + 122 = 363 (0x16b); the flipped bit makes the field 362.
  badSum[16] ^= 1;
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {badMagic, "bad magic in the header of a WRTE message"},
      {unknown, "unknown command 0x434e5953"},
      {tooLong, "WRTE payload of 1048577 bytes, more than 1048576"},
      {badSum, "WRTE payload checksum"},
  };
  for (const auto& c : cases) {
    MessageDecoder decoder;
    decoder.feed(c.bytes);
    Message message;
    EXPECT_EQ(decoder.next(&message), MessageDecoder::Result::kBad) << c.error;
    // Matches only the start of the error, since the checksum case leaves out the two sums.
    EXPECT_EQ(decoder.error().rfind(c.error, 0), 0u) << decoder.error();
  }
  // Once checksums are left out, a zero in the field is taken.
  MessageDecoder decoder;
  decoder.setVerifyChecksums(false);
  decoder.feed(encodeMessage({kWrite, 1, 2, "xyz"}, false));
  Message message;
  EXPECT_EQ(decoder.next(&message), MessageDecoder::Result::kMessage);
  EXPECT_EQ(message.data, "xyz");
}

}  // namespace
}  // namespace jumpbot::wire
