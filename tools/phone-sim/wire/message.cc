// adb's transport message: encoding, and decoding from a byte stream.

#include "phone-sim/wire/message.h"

#include "base/byte_order.h"

namespace jumpbot::wire {
namespace {

// Turns messages into wire bytes and cuts them back out of a buffer that feed() fills in pieces of
// any size. next() judges the header at start_ before it waits for the payload, and moves start_
// on only when it hands out a message. One feed may complete several messages, so next() is to be
// called until it stops returning kMessage. After kBad the offending bytes stay at the front, so
// decoding does not get past them.
bool isKnownCommand(std::uint32_t command) {
  return command == kConnect || command == kAuth || command == kOpen || command == kOkay ||
         command == kClose || command == kWrite;
}

std::uint32_t wordAt(std::string_view bytes, std::size_t offset) {
  return loadLittleEndian32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset);
}

}  // namespace

std::string commandName(std::uint32_t command) {
  if (!isKnownCommand(command)) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) hex += kDigits[(command >> shift) & 0xf];
    return hex;
  }
  std::string name;
  // Written low byte first, the word spells its letters: 0x4e584e43 gives 43 4e 58 4e, "CNXN".
  appendLittleEndian(name, command, 4);
  return name;
}

std::uint32_t payloadChecksum(std::string_view data) {
  std::uint32_t sum = 0;
  // Where char is signed, 0xff would add -1 instead of 255 without the cast.
  for (char c : data) sum += static_cast<unsigned char>(c);
  return sum;
}

std::string encodeMessage(const Message& message, bool withChecksum) {
  std::string bytes;
  bytes.reserve(kHeaderBytes + message.data.size());
  appendLittleEndian(bytes, message.command, 4);
  appendLittleEndian(bytes, message.arg0, 4);
  appendLittleEndian(bytes, message.arg1, 4);
  appendLittleEndian(bytes, message.data.size(), 4);
  appendLittleEndian(bytes, withChecksum ? payloadChecksum(message.data) : 0, 4);
  appendLittleEndian(bytes, message.command ^ 0xffffffffu, 4);
  bytes += message.data;
  return bytes;
}

MessageDecoder::Result MessageDecoder::next(Message* message) {
  const std::string_view rest = std::string_view(buffer_).substr(start_);
  if (rest.size() < kHeaderBytes) return Result::kNeedMore;
  const std::uint32_t command = wordAt(rest, 0);
  const std::uint32_t length = wordAt(rest, 12);
  const std::uint32_t checksum = wordAt(rest, 16);
  if (wordAt(rest, 20) != (command ^ 0xffffffffu)) {
    error_ = "bad magic in the header of a " + commandName(command) + " message";
    return Result::kBad;
  }
  if (!isKnownCommand(command)) {
    error_ = "unknown command " + commandName(command);
    return Result::kBad;
  }
  // Checked before waiting for the payload, so that an oversized length fails at once instead of
  // making the buffer grow towards it.
  if (length > kMaxPayload) {
    error_ = commandName(command) + " payload of " + std::to_string(length) +
             " bytes, more than " + std::to_string(kMaxPayload);
    return Result::kBad;
  }
  if (rest.size() < kHeaderBytes + length) return Result::kNeedMore;
  const std::string_view data = rest.substr(kHeaderBytes, length);
  if (verifyChecksums_ && payloadChecksum(data) != checksum) {
    error_ = commandName(command) + " payload checksum " + std::to_string(checksum) +
             ", its bytes sum to " + std::to_string(payloadChecksum(data));
    return Result::kBad;
  }
  message->command = command;
  message->arg0 = wordAt(rest, 4);
  message->arg1 = wordAt(rest, 8);
  // `data` is a view into buffer_, so it must be copied before the erase below.
  message->data.assign(data);
  start_ += kHeaderBytes + length;
  // Drop what was taken once it is most of the buffer, so that the buffer
  // does not grow with the stream.
  if (start_ * 2 >= buffer_.size()) {
    // Erasing only at half or more moves no more bytes than it drops: with 100 buffered, start_ at
    // 30 erases nothing, at 50 it moves 50.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return Result::kMessage;
}

}  // namespace jumpbot::wire
