// The packets of adb's file-transfer protocol: taking requests off a stream
// and encoding replies.

#include "phone-sim/wire/sync_packet.h"

#include "base/byte_order.h"

namespace jumpbot::wire {

// Splits a byte stream into sync packets and builds the replies. Taking a packet reads the header
// first, decides from the id whether the number counts data, and changes the stream only once the
// whole packet is there. The encoders write each field little-endian in wire order, so the order
// of their append calls is the layout.
SyncTake takeSyncPacket(std::string* stream, SyncPacket* packet) {
  if (stream->size() < kSyncHeaderBytes) return SyncTake::kNeedMore;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream->data());
  const std::uint32_t id = loadLittleEndian32(bytes);
  const std::uint32_t number = loadLittleEndian32(bytes + 4);
  const std::size_t length = syncNumberIsLength(id) ? number : 0;
  // Tested before the wait for data, so an oversize length is refused on its header alone and
  // never buffered.
  if (length > kMaxSyncData) return SyncTake::kTooLong;
  if (stream->size() - kSyncHeaderBytes < length) return SyncTake::kNeedMore;
  packet->id = id;
  packet->number = number;
  packet->data.assign(*stream, kSyncHeaderBytes, length);
  stream->erase(0, kSyncHeaderBytes + length);
  return SyncTake::kPacket;
}

std::string encodeSyncHeader(std::uint32_t id, std::uint32_t number) {
  std::string bytes;
  appendLittleEndian(bytes, id, 4);
  appendLittleEndian(bytes, number, 4);
  return bytes;
}

std::string encodeSyncFail(std::string_view reason) {
  std::string bytes = encodeSyncHeader(kSyncFail, static_cast<std::uint32_t>(reason.size()));
  bytes += reason;
  return bytes;
}

std::string encodeStatV1(const SyncStat& stat) {
  std::string bytes;
  appendLittleEndian(bytes, kSyncStat, 4);
  if (stat.error != 0) {
    // Zeros for mode, size and mtime keep the reply at 16 bytes; this layout has no field for the
    // error.
    bytes.append(12, '\0');
    return bytes;
  }
  appendLittleEndian(bytes, stat.mode, 4);
  // The field holds the low 32 bits: a size of 5368709120 goes out as 1073741824.
  appendLittleEndian(bytes, static_cast<std::uint32_t>(stat.size), 4);
  appendLittleEndian(bytes, static_cast<std::uint32_t>(stat.mtime), 4);
  return bytes;
}

std::string encodeStatV2(std::uint32_t id, const SyncStat& stat) {
  const bool found = stat.error == 0;
  std::string bytes;
  bytes.reserve(kStatV2Bytes);
  appendLittleEndian(bytes, id, 4);
  appendLittleEndian(bytes, stat.error, 4);
  appendLittleEndian(bytes, 0, 8);                        // device
  appendLittleEndian(bytes, 0, 8);                        // inode
  appendLittleEndian(bytes, found ? stat.mode : 0, 4);
  appendLittleEndian(bytes, found ? 1 : 0, 4);            // links
  appendLittleEndian(bytes, 0, 4);                        // user
  appendLittleEndian(bytes, 0, 4);                        // group
  appendLittleEndian(bytes, found ? stat.size : 0, 8);
  // The one mtime fills all three fields, taking the 48 bytes so far to kStatV2Bytes, 72.
  for (int time = 0; time < 3; ++time) {                  // access, modification, change
    appendLittleEndian(bytes, found ? static_cast<std::uint64_t>(stat.mtime) : 0, 8);
  }
  return bytes;
}

}  // namespace jumpbot::wire
