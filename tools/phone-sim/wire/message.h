// adb's transport message: its header and payload, encoded and decoded from a stream.
#pragma once

// adb's transport message: a 24-byte header of six little-endian words
// (command, two arguments, payload length, payload checksum, magic) and its
// payload, with its encoder and a decoder that takes a byte stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jumpbot::wire {

// The six commands a device takes and sends, as the four ASCII letters read
// little-endian.
inline constexpr std::uint32_t kConnect = 0x4e584e43;  // CNXN
inline constexpr std::uint32_t kAuth = 0x48545541;     // AUTH
inline constexpr std::uint32_t kOpen = 0x4e45504f;     // OPEN
inline constexpr std::uint32_t kOkay = 0x59414b4f;     // OKAY
inline constexpr std::uint32_t kClose = 0x45534c43;    // CLSE
inline constexpr std::uint32_t kWrite = 0x45545257;    // WRTE

// The protocol versions: the first, and the one from which payload checksums
// are no longer sent (0) nor checked.
inline constexpr std::uint32_t kVersionMin = 0x01000000;
inline constexpr std::uint32_t kVersionSkipChecksum = 0x01000001;

// The header's size, and the largest payload this device takes or sends.
inline constexpr std::size_t kHeaderBytes = 24;
inline constexpr std::size_t kMaxPayload = std::size_t{1} << 20;

// One message: its command, its two arguments and its payload.
struct Message {
  std::uint32_t command = 0;
  std::uint32_t arg0 = 0;
  std::uint32_t arg1 = 0;
  std::string data;
};

// The four letters of `command` ("CNXN"), or its value in hexadecimal when
// it is none of the six.
std::string commandName(std::uint32_t command);

// The payload checksum of the first protocol version: the sum of its bytes.
std::uint32_t payloadChecksum(std::string_view data);

// The message's header and payload as they go on the wire, the magic set to
// the command's complement; the checksum is set when `withChecksum`, else 0.
std::string encodeMessage(const Message& message, bool withChecksum);

// Cuts whole messages out of a byte stream.
class MessageDecoder {
 public:
  enum class Result { kNeedMore, kMessage, kBad };

  // Appends bytes that came from the far end.
  void feed(std::string_view bytes) { buffer_.append(bytes); }

  // Whether payload checksums are checked (the first protocol version).
  void setVerifyChecksums(bool verify) { verifyChecksums_ = verify; }

  // Takes the next whole message out of what was fed into *message. kBad
  // for a header whose magic is not its command's complement, an unknown
  // command, a payload longer than kMaxPayload, or a checksum that does not
  // match while checksums are checked; the stream cannot be trusted after it.
  Result next(Message* message);

  // What *next* said was wrong, after kBad.
  const std::string& error() const { return error_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
  bool verifyChecksums_ = true;
  std::string error_;
};

}  // namespace jumpbot::wire
