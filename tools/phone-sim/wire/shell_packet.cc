// The packets of adb's shell protocol: encoding and taking them off a stream.

#include "phone-sim/wire/shell_packet.h"

#include "base/byte_order.h"

namespace jumpbot::wire {

// Builds and splits length-prefixed packets. Each takeShellPacket call removes at most one packet,
// so a reader appends arriving bytes to one string and calls it until it returns false.
std::string encodeShellPacket(ShellId id, std::string_view data) {
  std::string bytes;
  bytes.reserve(kShellHeaderBytes + data.size());
  bytes.push_back(static_cast<char>(id));
  appendLittleEndian(bytes, data.size(), 4);
  bytes += data;
  return bytes;
}

bool takeShellPacket(std::string* stream, ShellPacket* packet) {
  if (stream->size() < kShellHeaderBytes) return false;
  const std::uint32_t length =
      loadLittleEndian32(reinterpret_cast<const std::uint8_t*>(stream->data()) + 1);
  // The check above keeps this subtraction from wrapping: 7 bytes with length 3 leave 2, so the
  // packet waits.
  if (stream->size() - kShellHeaderBytes < length) return false;
  packet->id = static_cast<ShellId>(static_cast<std::uint8_t>((*stream)[0]));
  packet->data.assign(*stream, kShellHeaderBytes, length);
  stream->erase(0, kShellHeaderBytes + length);
  return true;
}

}  // namespace jumpbot::wire
