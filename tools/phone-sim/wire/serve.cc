// Serving the device over adb's TCP transport, with the slow link's pacing
// and the cut link.

#include "phone-sim/wire/serve.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "phone-sim/wire/message.h"
#include "phone-sim/wire/session.h"
#include "platform/console.h"

namespace jumpbot::wire {
namespace {

// Holds the writes of a connection to a number of bytes per second, as a
// link that carries one piece at a time: a piece takes its share of a second
// after it is handed over, and the next waits for it, so that no time spent
// idle (the connection's set-up, the host's think time) lets a burst through.
class LinkPacer {
 public:
  explicit LinkPacer(std::int64_t bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

  // Writes `bytes`, in pieces of a twentieth of a second each on a slow
  // link, each once the link has carried the one before at its rate.
  bool write(platform::TcpConnection& connection, const platform::StopEvent& stop,
             std::string_view bytes, platform::Status* status, bool* stopped) {
    if (bytesPerSecond_ <= 0) {
      *status = connection.writeAll(stop, bytes, stopped);
      return status->ok() && !*stopped;
    }
    const auto piece = static_cast<std::size_t>(std::max<std::int64_t>(1, bytesPerSecond_ / 20));
    while (!bytes.empty()) {
      const std::string_view part = bytes.substr(0, piece);
      const auto handedOver = std::chrono::steady_clock::now();
      *status = connection.writeAll(stop, part, stopped);
      if (!status->ok() || *stopped) return false;
      bytes.remove_prefix(part.size());
      const auto carried =
          handedOver + std::chrono::microseconds(static_cast<std::int64_t>(part.size()) *
                                                 1000000 / bytesPerSecond_);
      while (std::chrono::steady_clock::now() < carried) {
        if (stop.requested()) {
          *stopped = true;
          return false;
        }
        std::this_thread::sleep_until(std::min(carried, std::chrono::steady_clock::now() +
                                                             std::chrono::milliseconds(50)));
      }
    }
    return true;
  }

 private:
  std::int64_t bytesPerSecond_;
};

}  // namespace

ConnectionEnd serveConnection(platform::TcpConnection& connection, Device& device,
                              const WireOptions& options, WireCounts& counts,
                              const platform::StopEvent& stop, std::string* error) {
  Session session(device, options, counts);
  MessageDecoder decoder;
  LinkPacer pacer(options.linkBytesPerSecond);
  std::vector<char> buffer(64 * 1024);
  while (true) {
    std::size_t received = 0;
    bool stopped = false;
    platform::Status status = connection.readSome(stop, buffer.data(), buffer.size(), &received,
                                                  &stopped);
    if (stopped) return ConnectionEnd::kStopped;
    if (!status.ok()) {
      *error = status.error();
      return ConnectionEnd::kBroken;
    }
    if (received == 0) return ConnectionEnd::kClosed;
    decoder.feed(std::string_view(buffer.data(), received));
    while (true) {
      decoder.setVerifyChecksums(session.usesChecksums());
      Message message;
      const MessageDecoder::Result result = decoder.next(&message);
      if (result == MessageDecoder::Result::kNeedMore) break;
      if (result == MessageDecoder::Result::kBad) {
        // The streams' state cannot be trusted after a bad message.
        *error = decoder.error();
        return ConnectionEnd::kBroken;
      }
      session.receive(message);
      std::string bytes;
      for (const Message& out : session.takeOutgoing()) {
        bytes += encodeMessage(out, session.usesChecksums());
      }
      if (!bytes.empty() && !pacer.write(connection, stop, bytes, &status, &stopped)) {
        if (stopped) return ConnectionEnd::kStopped;
        *error = status.error();
        return ConnectionEnd::kBroken;
      }
      if (session.cutLink()) return ConnectionEnd::kCut;
    }
  }
}

platform::Status servePhone(platform::TcpListener& listener, Device& device,
                            const WireOptions& options, const platform::StopEvent& stop) {
  WireCounts counts;
  while (true) {
    platform::TcpConnection connection;
    bool stopped = false;
    platform::Status status = listener.accept(stop, &connection, &stopped);
    if (stopped) return platform::Status();
    if (!status.ok()) return status;
    std::string error;
    switch (serveConnection(connection, device, options, counts, stop, &error)) {
      case ConnectionEnd::kClosed:
        break;
      case ConnectionEnd::kStopped:
        return platform::Status();
      case ConnectionEnd::kBroken:
        // Best effort: the next connection is served all the same.
        (void)platform::writeStandardError("phone: connection ended: " + error + "\n");
        break;
      case ConnectionEnd::kCut:
        connection.close();
        listener.close();
        (void)platform::writeStandardError("phone: the link is cut\n");  // best effort
        // No link until the stop: nothing answers the host any more.
        stop.wait();
        return platform::Status();
    }
  }
}

}  // namespace jumpbot::wire
