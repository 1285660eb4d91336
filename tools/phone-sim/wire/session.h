// One connection's state machine on the device's side.
#pragma once

// One connection's state machine on the device's side: the CNXN greeting
// (or the AUTH requests of a phone that never accepts a key), and the
// streams the host opens, each a service whose output goes out in WRTE
// messages of which only one is unacknowledged at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "phone-sim/wire/device.h"
#include "phone-sim/wire/message.h"
#include "phone-sim/wire/options.h"
#include "phone-sim/wire/service.h"

namespace jumpbot::wire {

// The AUTH types.
inline constexpr std::uint32_t kAuthToken = 1;
inline constexpr std::uint32_t kAuthSignature = 2;
inline constexpr std::uint32_t kAuthPublicKey = 3;

// The size of the token an AUTH request carries.
inline constexpr std::size_t kAuthTokenBytes = 20;

// The features the device announces under `options` ("shell_v2,stat_v2").
std::string deviceFeatures(const WireOptions& options);

// The device's banner: "device::ro.product.name=...;...;features=...".
std::string deviceBanner(const WireOptions& options);

class Session {
 public:
  Session(Device& device, const WireOptions& options, WireCounts& counts);

  // Takes one message from the host; what to send back is then in
  // takeOutgoing().
  void receive(const Message& message);

  // The messages to send, in order, since the last call.
  std::vector<Message> takeOutgoing();

  // Whether payload checksums are sent and checked: until both sides have
  // agreed on a version that leaves them out.
  bool usesChecksums() const { return version_ < kVersionSkipChecksum; }

  // Whether the link is to be cut once the messages taken are sent.
  bool cutLink() const { return cutLink_; }

  // Whether the host's greeting has been answered with the device's own.
  bool online() const { return online_; }

  // The number of open streams.
  std::size_t openStreams() const { return streams_.size(); }

 private:
  struct Stream {
    std::uint32_t remoteId = 0;
    std::unique_ptr<Service> service;
    std::string outbox;         // bytes not yet sent
    bool ready = true;          // the host acknowledged the last WRTE
    bool closing = false;       // close once the outbox is sent
    bool cutAfter = false;      // cut the link once the outbox is sent
  };

  void connect(const Message& message);
  void authorize(const Message& message);
  void open(const Message& message);
  void take(std::uint32_t localId, Stream& stream, ServiceOutput output);
  // Sends what the stream may send now; false when the stream was closed.
  bool flush(std::uint32_t localId, Stream& stream);
  void send(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1, std::string data = {});
  std::string nextToken();

  Device& device_;
  const WireOptions& options_;
  WireCounts& counts_;
  std::uint32_t version_ = kVersionMin;
  std::size_t maxPayload_ = 4096;
  bool online_ = false;
  bool cutLink_ = false;
  std::uint32_t nextLocalId_ = 1;
  std::uint64_t tokenSeed_ = 0x9e3779b97f4a7c15u;
  std::map<std::uint32_t, Stream> streams_;
  std::vector<Message> outgoing_;
};

}  // namespace jumpbot::wire
