// The shell service: runs one command on the device and sends its output,
// in shell_v2 packets with the exit status, or as plain bytes.

#include <utility>
#include <vector>

#include "phone-sim/wire/service.h"
#include "phone-sim/wire/shell_packet.h"

namespace jumpbot::wire {
namespace {

class ShellService : public Service {
 public:
  ShellService(std::string command, bool protocol, Device& device)
      : command_(std::move(command)), protocol_(protocol), device_(device) {}

  void start(ServiceOutput* output) override {
    const ShellOutcome outcome = device_.shell(command_);
    if (protocol_) {
      if (!outcome.standardOutput.empty()) {
        output->bytes += encodeShellPacket(ShellId::kStdout, outcome.standardOutput);
      }
      if (!outcome.standardError.empty()) {
        output->bytes += encodeShellPacket(ShellId::kStderr, outcome.standardError);
      }
      output->bytes +=
          encodeShellPacket(ShellId::kExit, std::string(1, static_cast<char>(outcome.exitStatus)));
    } else {
      // Without the protocol both streams arrive as one and the status is
      // lost, as on a phone without shell_v2.
      output->bytes += outcome.standardOutput;
      output->bytes += outcome.standardError;
    }
    output->close = true;
  }

  // The command has run already; what the host sends (close-stdin, window
  // sizes, or plain input without the protocol) is taken and dropped.
  void receive(std::string_view, ServiceOutput*) override {}

 private:
  std::string command_;
  bool protocol_;
  Device& device_;
};

// Whether the comma-separated options before the ':' name "v2".
bool asksForProtocol(std::string_view options) {
  while (!options.empty()) {
    const std::size_t comma = options.find(',');
    if (options.substr(0, comma) == "v2") return true;
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::unique_ptr<Service> openShellService(std::string_view name, Device& device) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return nullptr;
  std::string_view options = name.substr(0, colon);
  options.remove_prefix(std::string_view("shell").size());
  if (options.starts_with(',')) options.remove_prefix(1);
  return std::make_unique<ShellService>(std::string(name.substr(colon + 1)),
                                        asksForProtocol(options), device);
}

}  // namespace jumpbot::wire
