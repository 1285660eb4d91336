// Status: the outcome of an operation, success or a failure with its message.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace jumpbot::platform {

// The outcome of an operation: success, or a failure that carries its
// message and tells whether it failed because nothing exists at the path.
// A platform call's message has the form "<operation> <path>: <reason>"
// (for example "open jump.png: No such file or directory").
// A Status is never left unseen: one that a caller drops on purpose is cast
// to void, with a word on why.
class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;

  // A failure with the message `error`.
  static Status failure(std::string error) { return Status(std::move(error), false); }

  // A failure with the message `error` that means: no entry at the path.
  static Status absentFailure(std::string error) { return Status(std::move(error), true); }

  // True on success.
  bool ok() const { return !failed_; }

  // True for a failure because nothing exists at the path.
  bool absent() const { return absent_; }

  // The failure's message; empty on success.
  const std::string& error() const { return error_; }

 private:
  Status(std::string error, bool absent)
      : error_(std::move(error)), failed_(true), absent_(absent) {}

  std::string error_;
  bool failed_ = false;
  bool absent_ = false;
};

// A failed Status for `op` on `path` with the system's `reason`, as
// "<op> <path>: <reason>"; a path of "" leaves the path out.
inline Status failedStatus(std::string_view op, std::string_view path, std::string_view reason,
                           bool absent) {
  std::string error(op);
  if (!path.empty()) {
    error += ' ';
    error += path;
  }
  error += ": ";
  error += reason;
  return absent ? Status::absentFailure(std::move(error)) : Status::failure(std::move(error));
}

}  // namespace jumpbot::platform
