// The packets of adb's file-transfer protocol, and the replies a device sends.
#pragma once

// The packets of adb's file-transfer protocol (the "sync:" service): a
// 4-letter id and a 4-byte little-endian number, which for most ids is the
// length of the bytes that follow; and the replies a device sends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jumpbot::wire {

// The id of the four letters `name`, read little-endian as on the wire.
constexpr std::uint32_t syncId(const char (&name)[5]) {
  return std::uint32_t{static_cast<unsigned char>(name[0])} |
         std::uint32_t{static_cast<unsigned char>(name[1])} << 8 |
         std::uint32_t{static_cast<unsigned char>(name[2])} << 16 |
         std::uint32_t{static_cast<unsigned char>(name[3])} << 24;
}

inline constexpr std::uint32_t kSyncStat = syncId("STAT");    // lstat, first version
inline constexpr std::uint32_t kSyncStat2 = syncId("STA2");   // stat, stat_v2
inline constexpr std::uint32_t kSyncLstat2 = syncId("LST2");  // lstat, stat_v2
inline constexpr std::uint32_t kSyncList = syncId("LIST");
inline constexpr std::uint32_t kSyncSend = syncId("SEND");
inline constexpr std::uint32_t kSyncRecv = syncId("RECV");
inline constexpr std::uint32_t kSyncData = syncId("DATA");
inline constexpr std::uint32_t kSyncDone = syncId("DONE");
inline constexpr std::uint32_t kSyncOkay = syncId("OKAY");
inline constexpr std::uint32_t kSyncFail = syncId("FAIL");
inline constexpr std::uint32_t kSyncQuit = syncId("QUIT");

// The header's size; the largest DATA chunk; the longest path a request
// may carry.
inline constexpr std::size_t kSyncHeaderBytes = 8;
inline constexpr std::size_t kMaxSyncData = 64 * 1024;
inline constexpr std::size_t kMaxSyncPath = 1024;

// The size of a stat_v2 reply (STA2, LST2).
inline constexpr std::size_t kStatV2Bytes = 72;

// One packet: its id, its number and, when the number is a length, the
// bytes that followed.
struct SyncPacket {
  std::uint32_t id = 0;
  std::uint32_t number = 0;
  std::string data;
};

// Whether the number of a packet with `id` is the length of bytes that
// follow: for every id but DONE (whose number is a time) and OKAY.
constexpr bool syncNumberIsLength(std::uint32_t id) {
  return id != kSyncDone && id != kSyncOkay;
}

// What taking a packet off a stream gave.
enum class SyncTake { kNeedMore, kPacket, kTooLong };

// Takes the first whole packet off the front of *stream into *packet.
// kTooLong, with *stream as it was, when its length is over kMaxSyncData;
// kNeedMore while less than a whole packet is there.
SyncTake takeSyncPacket(std::string* stream, SyncPacket* packet);

// A packet of `id` whose number is `number` and which carries no bytes.
std::string encodeSyncHeader(std::uint32_t id, std::uint32_t number);

// A FAIL reply with the message `reason`.
std::string encodeSyncFail(std::string_view reason);

// A file's status as a stat reply gives it.
struct SyncStat {
  std::uint32_t error = 0;  // an errno value as Linux numbers them; 0: found
  std::uint32_t mode = 0;   // type and permission bits (0100644: a file)
  std::uint64_t size = 0;
  std::int64_t mtime = 0;   // Unix seconds
};

// The first version's reply (STAT: mode, size, mtime; all 0 when the path
// has no entry).
std::string encodeStatV1(const SyncStat& stat);

// The stat_v2 reply of `id` (STA2 or LST2), 72 bytes with the error.
std::string encodeStatV2(std::uint32_t id, const SyncStat& stat);

}  // namespace jumpbot::wire
