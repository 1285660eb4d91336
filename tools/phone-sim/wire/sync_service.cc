// The file-transfer service: stat, pull (RECV) and push (SEND) requests on
// the device's files, each answered as adb's own daemon answers it.

#include <charconv>
#include <string>

#include "phone-sim/wire/service.h"
#include "phone-sim/wire/sync_packet.h"

namespace jumpbot::wire {
namespace {

// Answers file requests from a buffered stream: receive gathers bytes, takes whole packets off and
// hands each to takeRequest or, while receivingFile_ is set, to takeFilePacket. A SEND sets that
// state, DATA packets gather in sendBytes_, and DONE writes the file and returns to requests.
// Failures queue a FAIL reply and set close, which also ends the loop in receive.
SyncStat syncStatOf(const FileStatus& status) {
  return {static_cast<std::uint32_t>(status.error), status.mode, status.size, status.mtime};
}

std::string failureText(std::string_view what, FileError error) {
  std::string text(what);
  text += ": ";
  text += fileErrorText(error);
  return text;
}

class SyncService : public Service {
 public:
  SyncService(Device& device, const WireOptions& options, WireCounts& counts)
      : device_(device), options_(options), counts_(counts) {}

  void start(ServiceOutput*) override {}

  void receive(std::string_view bytes, ServiceOutput* output) override {
    input_ += bytes;
    // One call may bring several packets or part of one; a partial packet stays in input_ for the
    // next call. Packets behind a QUIT or a failure are left untaken.
    while (!output->close) {
      SyncPacket packet;
      const SyncTake take = takeSyncPacket(&input_, &packet);
      if (take == SyncTake::kNeedMore) return;
      if (take == SyncTake::kTooLong) {
        fail(receivingFile_ ? "oversize data message" : "path too long", output);
        return;
      }
      if (receivingFile_) {
        takeFilePacket(packet, output);
      } else {
        takeRequest(packet, output);
      }
    }
  }

 private:
  // A failure ends the service, as the daemon's does.
  static void fail(std::string_view reason, ServiceOutput* output) {
    output->bytes += encodeSyncFail(reason);
    output->close = true;
  }

  void takeRequest(const SyncPacket& request, ServiceOutput* output) {
    // takeSyncPacket lets through up to 64 KiB, the limit for DATA; requests get this tighter one.
    // For SEND it covers the ",MODE" part too.
    if (request.data.size() > kMaxSyncPath) {
      fail("path too long", output);
      return;
    }
    const std::string& path = request.data;
    switch (request.id) {
      case kSyncStat:
        output->bytes += encodeStatV1(syncStatOf(device_.stat(path)));
        return;
      case kSyncStat2:
      case kSyncLstat2:
        // Both ids use the same lookup; the reply echoes the id that was asked for.
        output->bytes += encodeStatV2(request.id, syncStatOf(device_.stat(path)));
        return;
      case kSyncRecv:
        sendFile(path, output);
        return;
      case kSyncSend:
        startReceivingFile(path, output);
        return;
      case kSyncQuit:
        output->close = true;
        return;
      default:
        fail("unknown command", output);
        return;
    }
  }

  void sendFile(const std::string& path, ServiceOutput* output) {
    // Counted before the read, so a pull that fails to open uses up a number too.
    const std::int64_t pull = ++counts_.pulls;
    const FileRead read = device_.readFile(path);
    if (read.error != FileError::kNone) {
      fail(failureText("open failed", read.error), output);
      return;
    }
    std::string reply;
    // Room for the data, a header per full chunk, one for a partial chunk and one for DONE: 100000
    // bytes give 1 + 2 = 3 headers. An empty file sends DONE alone.
    reply.reserve(read.bytes.size() + (read.bytes.size() / kMaxSyncData + 2) * kSyncHeaderBytes);
    for (std::size_t at = 0; at < read.bytes.size(); at += kMaxSyncData) {
      const std::string_view chunk = std::string_view(read.bytes).substr(at, kMaxSyncData);
      reply += encodeSyncHeader(kSyncData, static_cast<std::uint32_t>(chunk.size()));
      reply += chunk;
    }
    reply += encodeSyncHeader(kSyncDone, 0);
    // A dropPull of 0 cuts every pull that opens, n only the nth counted. A 100-byte file makes a
    // 116-byte reply, cut to 58.
    if (options_.dropPull && (*options_.dropPull == 0 || *options_.dropPull == pull)) {
      // The link goes down with half of the reply sent.
      reply.resize(reply.size() / 2);
      output->cutLink = true;
    }
    output->bytes += reply;
  }

  // "PATH,MODE": the path up to the last comma, the mode in decimal.
  void startReceivingFile(const std::string& spec, ServiceOutput* output) {
    // Searching from the end lets the path hold commas: "/a,b.png,33188" gives "/a,b.png" and mode
    // 33188.
    const std::size_t comma = spec.rfind(',');
    if (comma == std::string::npos) {
      fail("missing , in ID_SEND", output);
      return;
    }
    std::uint32_t mode = 0;
    const char* first = spec.data() + comma + 1;
    const char* last = spec.data() + spec.size();
    const auto [end, error] = std::from_chars(first, last, mode);
    // from_chars stops at the first non-digit without an error, so "420x" is caught by end !=
    // last; a value over 32 bits sets error.
    if (error != std::errc() || end != last || first == last) {
      fail("bad mode", output);
      return;
    }
    receivingFile_ = true;
    sendPath_ = spec.substr(0, comma);
    sendMode_ = mode;
    sendBytes_.clear();
  }

  void takeFilePacket(const SyncPacket& packet, ServiceOutput* output) {
    if (packet.id == kSyncData) {
      // Nothing is answered or written until DONE, so a push that breaks off leaves the device's
      // file untouched.
      sendBytes_ += packet.data;
      return;
    }
    if (packet.id != kSyncDone) {
      fail("invalid data message", output);
      return;
    }
    receivingFile_ = false;
    // The mask drops the file type bits: 33188 (0100644) becomes 0644.
    const FileError error = device_.writeFile(sendPath_, sendBytes_, sendMode_ & 07777);
    sendBytes_.clear();
    if (error != FileError::kNone) {
      fail(failureText("couldn't create file", error), output);
      return;
    }
    output->bytes += encodeSyncHeader(kSyncOkay, 0);
  }

  // The device, options and counts are held by reference and must outlive the service; pull
  // numbers run on across services sharing one WireCounts.
  Device& device_;
  const WireOptions& options_;
  WireCounts& counts_;
  std::string input_;
  bool receivingFile_ = false;
  std::string sendPath_;
  std::uint32_t sendMode_ = 0;
  std::string sendBytes_;
};

}  // namespace

std::unique_ptr<Service> openSyncService(Device& device, const WireOptions& options,
                                         WireCounts& counts) {
  return std::make_unique<SyncService>(device, options, counts);
}

}  // namespace jumpbot::wire
