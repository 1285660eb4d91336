// The packets of adb's shell protocol: an id byte, a length and the bytes.
#pragma once

// The packets of adb's shell protocol (shell_v2): an id byte, a 4-byte
// little-endian length and that many bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jumpbot::wire {

// The packet ids.
enum class ShellId : std::uint8_t {
  kStdin = 0,
  kStdout = 1,
  kStderr = 2,
  kExit = 3,        // one byte: the exit status
  kCloseStdin = 4,  // no bytes: standard input is at its end
  kWindowSize = 5,
};

// The header's size: the id byte and the length.
inline constexpr std::size_t kShellHeaderBytes = 5;

// One packet.
struct ShellPacket {
  ShellId id = ShellId::kStdin;
  std::string data;
};

// The packet of `id` with `data`, as it goes on the stream.
std::string encodeShellPacket(ShellId id, std::string_view data);

// Takes the first whole packet off the front of *stream into *packet; false
// (and *stream as it was) while *stream holds less than a whole packet.
bool takeShellPacket(std::string* stream, ShellPacket* packet);

}  // namespace jumpbot::wire
