// One connection's state machine on the device's side.

#include "phone-sim/wire/session.h"

#include <algorithm>
#include <utility>

namespace jumpbot::wire {

std::string deviceFeatures(const WireOptions& options) {
  std::string features;
  if (options.shellV2) features += "shell_v2";
  if (options.statV2) features += features.empty() ? "stat_v2" : ",stat_v2";
  return features;
}

std::string deviceBanner(const WireOptions& options) {
  // No serial between the colons: the host names a TCP device by its
  // address.
  return "device::ro.product.name=jumpsim;ro.product.model=JumpSim;ro.product.device=jumpsim;"
         "features=" +
         deviceFeatures(options);
}

Session::Session(Device& device, const WireOptions& options, WireCounts& counts)
    : device_(device), options_(options), counts_(counts) {}

void Session::receive(const Message& message) {
  if (cutLink_) return;
  switch (message.command) {
    case kConnect:
      connect(message);
      return;
    case kAuth:
      authorize(message);
      return;
    default:
      break;
  }
  // Streams exist only once the device has answered the greeting.
  if (!online_) return;
  if (message.command == kOpen) {
    open(message);
    return;
  }
  // OKAY, WRTE and CLSE name the host's stream, then ours.
  const auto found = streams_.find(message.arg1);
  if (found == streams_.end() || message.arg0 == 0 ||
      found->second.remoteId != message.arg0) {
    // A stream closed while the message was on its way: ignored.
    return;
  }
  Stream& stream = found->second;
  switch (message.command) {
    case kOkay:
      stream.ready = true;
      flush(found->first, stream);
      return;
    case kWrite: {
      send(kOkay, found->first, stream.remoteId);
      ServiceOutput output;
      stream.service->receive(message.data, &output);
      take(found->first, stream, std::move(output));
      return;
    }
    case kClose:
      streams_.erase(found);
      return;
    default:
      return;
  }
}

void Session::connect(const Message& message) {
  // A new greeting starts the connection anew.
  streams_.clear();
  online_ = false;
  if (options_.unauthorized) {
    send(kAuth, kAuthToken, 0, nextToken());
    return;
  }
  version_ = std::min(message.arg0, kVersionSkipChecksum);
  maxPayload_ = std::min<std::size_t>(message.arg1, kMaxPayload);
  // As the daemon does, the greeting already goes out under the version
  // agreed on.
  send(kConnect, kVersionSkipChecksum, static_cast<std::uint32_t>(kMaxPayload),
       deviceBanner(options_));
  online_ = true;
}

void Session::authorize(const Message& message) {
  // A phone that never accepts: every signature is refused with a new token,
  // and the public key waits for a confirmation that never comes.
  if (!options_.unauthorized || online_) return;
  if (message.arg0 == kAuthSignature) send(kAuth, kAuthToken, 0, nextToken());
}

void Session::open(const Message& message) {
  if (message.arg0 == 0 || message.arg1 != 0) return;
  std::string_view name = message.data;
  while (name.ends_with('\0')) name.remove_suffix(1);
  std::unique_ptr<Service> service = openService(name, device_, options_, counts_);
  if (!service) {
    send(kClose, 0, message.arg0);
    return;
  }
  const std::uint32_t localId = nextLocalId_++;
  if (nextLocalId_ == 0) nextLocalId_ = 1;
  Stream& stream = streams_[localId];
  stream.remoteId = message.arg0;
  stream.service = std::move(service);
  send(kOkay, localId, stream.remoteId);
  ServiceOutput output;
  stream.service->start(&output);
  take(localId, stream, std::move(output));
}

void Session::take(std::uint32_t localId, Stream& stream, ServiceOutput output) {
  stream.outbox += output.bytes;
  stream.closing = stream.closing || output.close;
  stream.cutAfter = stream.cutAfter || output.cutLink;
  flush(localId, stream);
}

bool Session::flush(std::uint32_t localId, Stream& stream) {
  if (!stream.ready) return true;
  if (!stream.outbox.empty()) {
    const std::size_t size = std::min(stream.outbox.size(), maxPayload_);
    send(kWrite, localId, stream.remoteId, stream.outbox.substr(0, size));
    stream.outbox.erase(0, size);
    stream.ready = false;
    if (stream.outbox.empty() && stream.cutAfter) cutLink_ = true;
    return true;
  }
  if (stream.cutAfter) {
    cutLink_ = true;
    return true;
  }
  if (!stream.closing) return true;
  send(kClose, localId, stream.remoteId);
  streams_.erase(localId);
  return false;
}

void Session::send(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1,
                   std::string data) {
  outgoing_.push_back({command, arg0, arg1, std::move(data)});
}

std::vector<Message> Session::takeOutgoing() { return std::exchange(outgoing_, {}); }

std::string Session::nextToken() {
  // Random enough for a phone that accepts no signature anyway.
  std::string token;
  for (std::size_t i = 0; i < kAuthTokenBytes; ++i) {
    tokenSeed_ ^= tokenSeed_ << 13;
    tokenSeed_ ^= tokenSeed_ >> 7;
    tokenSeed_ ^= tokenSeed_ << 17;
    token.push_back(static_cast<char>(tokenSeed_ >> 24));
  }
  return token;
}

}  // namespace jumpbot::wire
