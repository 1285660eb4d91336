// TCP on the loopback interface and the termination stop, with Winsock:
// each wait is on the socket's network event and the stop's event at once.

#include "platform/tcp.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string>

#include "platform/error-win32.h"

namespace jumpbot::platform {

// Each listening or connected socket is paired with a Winsock event, which watch() ties to it and
// which makes it non-blocking. accept(), readSome() and writeAll() try their socket call first and
// go to waitFor() only when it cannot proceed, so a call that can finish at once does so even
// after a stop was requested. A call ended by a stop returns the same Status as success with
// *stopped set. Socket and event live together in a State and are closed together.
// terminationStop() provides the one StopEvent that the console control handler sets.
struct StopEvent::State {
  HANDLE event = nullptr;  // manual-reset: once set, it stays set
};

// The event is valid only from watch() until closeSocket(). The port stays 0 until every step of
// listenLoopback() has succeeded.
struct TcpListener::State {
  SOCKET socket = INVALID_SOCKET;
  WSAEVENT event = WSA_INVALID_EVENT;
  int port = 0;
};

struct TcpConnection::State {
  SOCKET socket = INVALID_SOCKET;
  WSAEVENT event = WSA_INVALID_EVENT;
};

namespace {

// Winsock is started once for the process and never cleaned up: sockets
// may live until the process ends.
Status startWinsock() {
  // The static keeps the first result, so a failed start is reported again by each later call and
  // not retried. WSAStartup returns its error code directly, not through WSAGetLastError().
  static const int result = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (result != 0) return systemStatus("WSAStartup", "", static_cast<std::uint32_t>(result));
  return Status();
}

// Reads the thread's last Winsock error, so it has to run right after the failed call, before any
// cleanup that could replace the code.
Status socketStatus(std::string_view op, std::string_view where) {
  return systemStatus(op, where, static_cast<std::uint32_t>(::WSAGetLastError()));
}

StopEvent* terminationEvent = nullptr;

// The system runs this on a thread of its own, not on one it interrupts, so setting an event here
// is allowed. TRUE marks the event as handled, which keeps Ctrl+C from ending the process by
// default; FALSE passes other events to the next handler.
BOOL WINAPI requestTerminationStop(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
  if (terminationEvent != nullptr) terminationEvent->request();
  return TRUE;
}

enum class Wait { kReady, kStopped, kFailed };

// Waits until the socket's event or the stop's is set; the socket's is
// reset, so the caller retries its call and waits again when it would
// block.
Wait waitFor(WSAEVENT socketEvent, const StopEvent& stop) {
  // When both are set, the wait reports the lowest index, so the stop comes first in the array to
  // win over the socket.
  const HANDLE handles[2] = {stop.state().event, socketEvent};
  const DWORD result = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  if (result == WAIT_OBJECT_0) return Wait::kStopped;
  // The event is manual-reset and would stay set. It is reset before the caller retries, so
  // network activity during the retry sets it again and no wake-up is lost.
  if (result == WAIT_OBJECT_0 + 1) {
    ::WSAResetEvent(socketEvent);
    return Wait::kReady;
  }
  return Wait::kFailed;
}

// Both handles become invalid values, so a repeated call does nothing. It also copes with a socket
// that has no event yet, as after a failed bind.
void closeSocket(SOCKET* socket, WSAEVENT* event) {
  if (*socket != INVALID_SOCKET) ::closesocket(*socket);
  if (*event != WSA_INVALID_EVENT) ::WSACloseEvent(*event);
  *socket = INVALID_SOCKET;
  *event = WSA_INVALID_EVENT;
}

// Gives `socket` an event for `events`, which also makes it non-blocking.
Status watch(SOCKET socket, long events, WSAEVENT* event) {
  *event = ::WSACreateEvent();
  if (*event == WSA_INVALID_EVENT) return socketStatus("WSACreateEvent", "");
  // On failure the new event stays in *event; the callers close it together with the socket.
  if (::WSAEventSelect(socket, *event, events) != 0) return socketStatus("WSAEventSelect", "");
  return Status();
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

StopEvent::StopEvent() : state_(std::make_unique<State>()) {
  // The second argument makes the event manual-reset, the third leaves it unset at first.
  state_->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

StopEvent::~StopEvent() {
  if (state_->event != nullptr) ::CloseHandle(state_->event);
}

void StopEvent::request() { ::SetEvent(state_->event); }

bool StopEvent::requested() const {
  // A zero timeout only looks at the event, and being manual-reset it stays set for other waiters.
  return ::WaitForSingleObject(state_->event, 0) == WAIT_OBJECT_0;
}

void StopEvent::wait() const { ::WaitForSingleObject(state_->event, INFINITE); }

StopEvent& terminationStop() {
  // Built once and never deleted, so the pointer used by the console handler stays valid until the
  // process ends.
  static StopEvent* const stop = [] {
    auto* event = new StopEvent();
    // Set before the handler is registered, so the handler's first call finds the object.
    terminationEvent = event;
    ::SetConsoleCtrlHandler(requestTerminationStop, TRUE);
    return event;
  }();
  return *stop;
}

TcpListener::TcpListener() : state_(std::make_unique<State>()) {}
TcpListener::~TcpListener() {
  if (state_) closeSocket(&state_->socket, &state_->event);
}
// Leaves `other` with a null state_, hence the tests in the destructor and isOpen(). close()
// creates a State again.
TcpListener::TcpListener(TcpListener&& other) noexcept = default;
TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  // Self-assignment would otherwise close the very socket it is meant to keep.
  if (this != &other) {
    if (state_) closeSocket(&state_->socket, &state_->event);
    state_ = std::move(other.state_);
  }
  return *this;
}

Status TcpListener::listenLoopback(int port, TcpListener* listener) {
  listener->close();
  if (Status started = startWinsock(); !started.ok()) return started;
  // close() above made sure that state_ exists. The socket is stored in it at once, so the failure
  // paths after bind() clean up through listener->close().
  State& state = *listener->state_;
  const std::string where = "127.0.0.1:" + std::to_string(port);
  // The flag keeps child processes from inheriting the socket, which could otherwise hold the port
  // after this process closes it.
  state.socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                              WSA_FLAG_NO_HANDLE_INHERIT);
  if (state.socket == INVALID_SOCKET) return socketStatus("socket", "");
  // No other socket may take the port while this one holds it.
  const BOOL on = TRUE;
  ::setsockopt(state.socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof on);
  sockaddr_in address = loopback(port);
  if (::bind(state.socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state.socket, 8) != 0) {
    // The status is built before close(), whose own Winsock calls may change the last error.
    Status status = socketStatus("listen", where);
    listener->close();
    return status;
  }
  int length = sizeof address;
  // For port 0 the system chooses the number, and this call fetches it for port().
  if (::getsockname(state.socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Status status = socketStatus("listen", where);
    listener->close();
    return status;
  }
  if (Status watched = watch(state.socket, FD_ACCEPT, &state.event); !watched.ok()) {
    listener->close();
    return watched;
  }
  state.port = ntohs(address.sin_port);
  return Status();
}

int TcpListener::port() const { return state_->port; }

bool TcpListener::isOpen() const { return state_ && state_->socket != INVALID_SOCKET; }

Status TcpListener::accept(const StopEvent& stop, TcpConnection* connection, bool* stopped) {
  connection->close();
  *stopped = false;
  if (!isOpen()) return failedStatus("accept", "", "not listening", false);
  while (true) {
    // The listener is non-blocking, so this returns at once: with a waiting client, or with
    // WSAEWOULDBLOCK when there is none.
    const SOCKET socket = ::accept(state_->socket, nullptr, nullptr);
    if (socket != INVALID_SOCKET) {
      // The accepted socket inherits the listener's event selection: it is
      // given its own.
      auto state = std::make_unique<TcpConnection::State>();
      state->socket = socket;
      ::WSAEventSelect(socket, nullptr, 0);
      const BOOL on = TRUE;
      ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
      // FD_CLOSE is included so that a reader asleep in waitFor() also wakes when the far end
      // closes.
      if (Status watched = watch(socket, FD_READ | FD_WRITE | FD_CLOSE, &state->event);
          !watched.ok()) {
        closeSocket(&state->socket, &state->event);
        return watched;
      }
      *connection = TcpConnection(std::move(state));
      return Status();
    }
    const int error = ::WSAGetLastError();
    // WSAECONNRESET means that a client left before it was taken. That is no failure of the
    // listener, so it waits for the next one.
    if (error != WSAEWOULDBLOCK && error != WSAECONNRESET) return socketStatus("accept", "");
    const Wait wait = waitFor(state_->event, stop);
    if (wait == Wait::kStopped) {
      *stopped = true;
      return Status();
    }
    if (wait == Wait::kFailed) return lastErrorStatus("accept", "");
  }
}

void TcpListener::close() {
  if (!state_) state_ = std::make_unique<State>();
  closeSocket(&state_->socket, &state_->event);
  state_->port = 0;
}

TcpConnection::TcpConnection() : state_(std::make_unique<State>()) {}
TcpConnection::TcpConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}
TcpConnection::~TcpConnection() {
  if (state_) closeSocket(&state_->socket, &state_->event);
}
TcpConnection::TcpConnection(TcpConnection&& other) noexcept = default;
TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    if (state_) closeSocket(&state_->socket, &state_->event);
    state_ = std::move(other.state_);
  }
  return *this;
}

Status TcpConnection::connectLoopback(int port, TcpConnection* connection) {
  connection->close();
  if (Status started = startWinsock(); !started.ok()) return started;
  State& state = *connection->state_;
  state.socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                              WSA_FLAG_NO_HANDLE_INHERIT);
  if (state.socket == INVALID_SOCKET) return socketStatus("socket", "");
  sockaddr_in address = loopback(port);
  // The socket is still blocking here, so connect() returns with the final outcome. Calling
  // watch() earlier would make it fail with WSAEWOULDBLOCK. No stop can end this call.
  if (::connect(state.socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Status status = socketStatus("connect", "127.0.0.1:" + std::to_string(port));
    connection->close();
    return status;
  }
  if (Status watched = watch(state.socket, FD_READ | FD_WRITE | FD_CLOSE, &state.event);
      !watched.ok()) {
    connection->close();
    return watched;
  }
  return Status();
}

bool TcpConnection::isOpen() const { return state_ && state_->socket != INVALID_SOCKET; }

Status TcpConnection::readSome(const StopEvent& stop, char* buffer, std::size_t capacity,
                               std::size_t* received, bool* stopped) {
  *received = 0;
  *stopped = false;
  if (!isOpen()) return failedStatus("read", "", "connection closed", false);
  // recv() takes an int, and a larger capacity could turn negative in the cast. A 3 GiB buffer is
  // therefore offered as 0x40000000 bytes, which is 1 GiB; the caller simply gets fewer bytes.
  const int size = capacity > 0x40000000 ? 0x40000000 : static_cast<int>(capacity);
  while (true) {
    const int got = ::recv(state_->socket, buffer, size, 0);
    // Zero is a result too: for a non-zero capacity it tells that the far end has closed its side.
    if (got >= 0) {
      *received = static_cast<std::size_t>(got);
      return Status();
    }
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return socketStatus("read", "");
    const Wait wait = waitFor(state_->event, stop);
    if (wait == Wait::kStopped) {
      *stopped = true;
      return Status();
    }
    if (wait == Wait::kFailed) return lastErrorStatus("read", "");
  }
}

Status TcpConnection::writeAll(const StopEvent& stop, std::string_view bytes, bool* stopped) {
  *stopped = false;
  if (!isOpen()) return failedStatus("write", "", "connection closed", false);
  while (!bytes.empty()) {
    // Longer input goes out in pieces: 2.5 GiB needs at least three sends, of at most 1, 1 and 0.5
    // GiB.
    const int size = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<int>(bytes.size());
    const int sent = ::send(state_->socket, bytes.data(), size, 0);
    if (sent >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    // FD_WRITE is signalled again only after a send has failed with WSAEWOULDBLOCK, so the send
    // must be tried before waiting. The same event also fires for incoming data; the retry then
    // just blocks again.
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return socketStatus("write", "");
    const Wait wait = waitFor(state_->event, stop);
    // Bytes sent in earlier rounds are already on their way, and their number is not reported.
    if (wait == Wait::kStopped) {
      *stopped = true;
      return Status();
    }
    if (wait == Wait::kFailed) return lastErrorStatus("write", "");
  }
  return Status();
}

// May be called repeatedly and on a moved-from connection, which it leaves closed but usable for
// connectLoopback().
void TcpConnection::close() {
  if (!state_) state_ = std::make_unique<State>();
  closeSocket(&state_->socket, &state_->event);
}

}  // namespace jumpbot::platform
