// A service the host opens on a stream: shell or sync, bytes in and bytes out.
#pragma once

// A service that the host opens on a stream ("shell,v2,raw:CMD", "shell:CMD",
// "sync:"): it takes the stream's bytes from the host and gives the bytes
// to send back.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "phone-sim/wire/device.h"
#include "phone-sim/wire/options.h"

namespace jumpbot::wire {

// What a service gives after each call.
struct ServiceOutput {
  std::string bytes;     // to send to the host, in order
  bool close = false;    // the stream closes once they are sent
  bool cutLink = false;  // the link is cut once they are sent
};

// What lives as long as the phone, across its connections.
struct WireCounts {
  std::int64_t pulls = 0;  // RECV requests served or cut
};

class Service {
 public:
  virtual ~Service() = default;

  // Called once when the stream opens.
  virtual void start(ServiceOutput* output) = 0;

  // Takes bytes the host wrote to the stream.
  virtual void receive(std::string_view bytes, ServiceOutput* output) = 0;
};

// The service named `name` (trailing NULs already stripped), or null when
// the phone has none of that name.
std::unique_ptr<Service> openService(std::string_view name, Device& device,
                                     const WireOptions& options, WireCounts& counts);

// The shell service: the command after the ':' of `name`, in the shell
// protocol when the options before it hold "v2".
std::unique_ptr<Service> openShellService(std::string_view name, Device& device);

// The file-transfer service.
std::unique_ptr<Service> openSyncService(Device& device, const WireOptions& options,
                                         WireCounts& counts);

}  // namespace jumpbot::wire
