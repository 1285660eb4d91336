// Choosing the service a stream opens.

#include "phone-sim/wire/service.h"

namespace jumpbot::wire {

std::unique_ptr<Service> openService(std::string_view name, Device& device,
                                     const WireOptions& options, WireCounts& counts) {
  if (name == "sync:") return openSyncService(device, options, counts);
  // "shell:CMD", or "shell,v2,TERM=xterm,raw:CMD" with the options first.
  if (name.starts_with("shell:") || name.starts_with("shell,")) {
    return openShellService(name, device);
  }
  return nullptr;
}

}  // namespace jumpbot::wire
