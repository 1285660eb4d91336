// Serving the device over adb's TCP transport, one connection after another.
#pragma once

// Serving the device over adb's TCP transport: each connection the listener
// takes runs one Session, one connection after another, until a stop.

#include <cstdint>
#include <string>

#include "phone-sim/wire/device.h"
#include "phone-sim/wire/options.h"
#include "phone-sim/wire/service.h"
#include "platform/status.h"
#include "platform/tcp.h"

namespace jumpbot::wire {

// How one connection ended.
enum class ConnectionEnd {
  kClosed,   // the host closed it
  kStopped,  // the stop was requested
  kCut,      // the options cut the link
  kBroken,   // a message the protocol does not allow, or a failed read or write
};

// Serves the host at the far end of `connection` until it closes, the stop
// is requested, the link is cut or the connection breaks; *error then says
// what broke it.
ConnectionEnd serveConnection(platform::TcpConnection& connection, Device& device,
                              const WireOptions& options, WireCounts& counts,
                              const platform::StopEvent& stop, std::string* error);

// Serves connections from `listener` one after another until the stop is
// requested, writing a line about each connection that broke to standard
// error. Once the link is cut, the listener is closed and the phone waits
// for the stop with no link at all. Fails when accepting fails.
platform::Status servePhone(platform::TcpListener& listener, Device& device,
                            const WireOptions& options, const platform::StopEvent& stop);

}  // namespace jumpbot::wire
