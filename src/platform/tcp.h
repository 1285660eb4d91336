// TCP on the loopback interface, and the stop that ends every wait on it.
#pragma once

// TCP on the loopback interface, for a program that serves clients on this
// machine only, and a stop that the program's termination signals request
// and every wait of this facility sees.

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/status.h"

namespace jumpbot::platform {

// A request to stop, once made, seen by every wait given it. Made by
// request(), or by a termination signal for terminationStop().
class StopEvent {
 public:
  StopEvent();
  ~StopEvent();
  StopEvent(const StopEvent&) = delete;
  StopEvent& operator=(const StopEvent&) = delete;

  // Requests the stop. Safe from any thread.
  void request();

  // Whether the stop was requested.
  bool requested() const;

  // Waits until the stop is requested.
  void wait() const;

  struct State;
  State& state() const { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// The stop requested by SIGINT and SIGTERM (Windows: Ctrl+C, Ctrl+Break and
// closing the console), which from the first call on no longer end the
// process.
StopEvent& terminationStop();

class TcpConnection;

// A socket listening on 127.0.0.1 only.
class TcpListener {
 public:
  TcpListener();
  ~TcpListener();
  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;

  // Listens on 127.0.0.1:`port`, or on a free port that the system picks
  // when `port` is 0 (port() then tells which).
  static Status listenLoopback(int port, TcpListener* listener);

  // The port listened on.
  int port() const;

  bool isOpen() const;

  // Waits for the next client and sets *connection to it; *stopped tells,
  // with *connection closed, that `stop` was requested first.
  Status accept(const StopEvent& stop, TcpConnection* connection, bool* stopped);

  // Stops listening: further clients are refused.
  void close();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// One TCP connection, closed when the object is destroyed.
class TcpConnection {
 public:
  TcpConnection();
  ~TcpConnection();
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;

  // Connects to 127.0.0.1:`port`.
  static Status connectLoopback(int port, TcpConnection* connection);

  bool isOpen() const;

  // Waits until bytes come and reads at most `capacity` of them into
  // `buffer`; *received is 0 when the far end closed its side. *stopped
  // tells, with nothing read, that `stop` was requested first.
  Status readSome(const StopEvent& stop, char* buffer, std::size_t capacity,
                  std::size_t* received, bool* stopped);

  // Writes all of `bytes`, waiting while the far end is slow to take them;
  // *stopped tells that `stop` was requested before they were all taken.
  Status writeAll(const StopEvent& stop, std::string_view bytes, bool* stopped);

  // Closes the connection at once.
  void close();

  struct State;
  // For the listener, which makes connections.
  explicit TcpConnection(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace jumpbot::platform
