// TCP on the loopback interface and the termination stop, with POSIX
// sockets, poll() and a pipe that a stop makes readable.

#include "platform/tcp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/descriptor-posix.h"
#include "platform/error-posix.h"

namespace jumpbot::platform {

// accept(), readSome() and writeAll() sleep in poll() on two descriptors at once, their socket and
// the read end of the stop's pipe, so a stop ends the wait even when the far end is silent. Each
// object owns its descriptor through its State, which close(), the destructor and move assignment
// release. A call ended by a stop returns the same Status as success and sets *stopped, so callers
// test that flag as well. terminationStop() ties SIGINT and SIGTERM to one process-wide StopEvent,
// whose write end the signal handler finds in terminationPipe.
struct StopEvent::State {
  int readEnd = -1;
  int writeEnd = -1;
};

// While closed, fd is -1 and port is 0. Once listening, port holds the number the kernel actually
// bound.
struct TcpListener::State {
  int fd = -1;
  int port = 0;
};

struct TcpConnection::State {
  int fd = -1;
};

namespace {

// The write end of the termination stop's pipe, for the signal handler.
std::atomic<int> terminationPipe{-1};

extern "C" void requestTerminationStop(int) {
  // The handler may interrupt code between a failed call and its look at errno, so the value that
  // write() may change is put back at the end.
  const int code = errno;
  const int fd = terminationPipe.load(std::memory_order_acquire);
  if (fd >= 0) {
    // write() may be called from a signal handler. The pipe is non-blocking, so a full one fails
    // the write instead of hanging the handler, and it is readable already.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = code;
}

// What waiting on a socket and the stop gave.
enum class Wait { kReady, kStopped, kFailed };

// Waits until `fd` is ready for `events` or the stop's pipe is readable.
Wait waitFor(int fd, short events, const StopEvent& stop, int* code) {
  while (true) {
    pollfd fds[2] = {{stop.state().readEnd, POLLIN, 0}, {fd, events, 0}};
    if (::poll(fds, 2, -1) < 0) {
      // A signal handled on this thread interrupts poll(). If it was a termination signal, its
      // byte is in the pipe by now and the next round returns kStopped.
      if (errno == EINTR) continue;
      *code = errno;
      return Wait::kFailed;
    }
    // The stop is tested first, so it wins when both descriptors are ready.
    if (fds[0].revents != 0) return Wait::kStopped;
    // poll() also reports POLLERR and POLLHUP unasked. They count as ready, and the caller's next
    // socket call then yields the actual error or end of stream.
    if (fds[1].revents != 0) return Wait::kReady;
  }
}

sockaddr_in loopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Setting the descriptor to -1 makes a second call do nothing, so close() followed by the
// destructor closes it once.
void closeDescriptor(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

}  // namespace

StopEvent::StopEvent() : state_(std::make_unique<State>()) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    state_->readEnd = aboveStandardDescriptors(ends[0]);
    state_->writeEnd = aboveStandardDescriptors(ends[1]);
  }
}

StopEvent::~StopEvent() {
  closeDescriptor(&state_->readEnd);
  closeDescriptor(&state_->writeEnd);
}

void StopEvent::request() {
  // The pipe is never drained: once a byte is in it, it stays readable.
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(state_->writeEnd, &byte, 1);
}

bool StopEvent::requested() const {
  // A zero timeout makes this a mere look. The byte stays in the pipe, so repeated calls and other
  // threads see the same stop.
  pollfd fd{state_->readEnd, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

void StopEvent::wait() const {
  pollfd fd{state_->readEnd, POLLIN, 0};
  while (::poll(&fd, 1, -1) < 0 && errno == EINTR) {
  }
}

StopEvent& terminationStop() {
  // Built once, on the first call. The object is never deleted, so the descriptor the handler
  // writes to stays open until the process ends.
  static StopEvent* const stop = [] {
    auto* event = new StopEvent();
    // Stored before the handlers are installed, so that the first signal already finds the pipe.
    terminationPipe.store(event->state().writeEnd, std::memory_order_release);
    struct sigaction action{};
    action.sa_handler = requestTerminationStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return event;
  }();
  return *stop;
}

TcpListener::TcpListener() : state_(std::make_unique<State>()) {}
TcpListener::~TcpListener() {
  if (state_) closeDescriptor(&state_->fd);
}
// A moved-from listener has a null state_, which is why the destructor and isOpen() test it.
// close() gives it a fresh State.
TcpListener::TcpListener(TcpListener&& other) noexcept = default;
TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  // Without this test, assigning a listener to itself would close its own socket.
  if (this != &other) {
    if (state_) closeDescriptor(&state_->fd);
    state_ = std::move(other.state_);
  }
  return *this;
}

Status TcpListener::listenLoopback(int port, TcpListener* listener) {
  // Besides dropping an earlier socket, this guarantees a State to fill in below. The new socket
  // stays in a local until all steps succeed, so a failure leaves the listener closed.
  listener->close();
  const int fd = aboveStandardDescriptors(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd < 0) return errnoStatus("socket", "", errno);
  // A port whose last connections are still closing may be taken again.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = loopbackAddress(port);
  const std::string where = "127.0.0.1:" + std::to_string(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0) {
    // Saved first, since the close below may overwrite errno.
    const int code = errno;
    ::close(fd);
    return errnoStatus("listen", where, code);
  }
  socklen_t length = sizeof address;
  // With port 0 the kernel picks a free port. If it picks 40123, address holds 40123 after this
  // call and port() returns that instead of 0.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int code = errno;
    ::close(fd);
    return errnoStatus("listen", where, code);
  }
  listener->state_->fd = fd;
  listener->state_->port = ntohs(address.sin_port);
  return Status();
}

// Needs a State, so it must not be called on a moved-from listener before close() or a new
// assignment.
int TcpListener::port() const { return state_->port; }

bool TcpListener::isOpen() const { return state_ && state_->fd >= 0; }

// Takes one client. Any earlier connection is closed first, so `connection` is open afterwards
// only if a client was taken, not after a stop or a failure.
Status TcpListener::accept(const StopEvent& stop, TcpConnection* connection, bool* stopped) {
  connection->close();
  *stopped = false;
  if (!isOpen()) return failedStatus("accept", "", "not listening", false);
  while (true) {
    int code = 0;
    const Wait wait = waitFor(state_->fd, POLLIN, stop, &code);
    if (wait == Wait::kStopped) {
      *stopped = true;
      return Status();
    }
    if (wait == Wait::kFailed) return errnoStatus("accept", "", code);
    const int fd = aboveStandardDescriptors(::accept4(state_->fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (fd < 0) {
      // A client that gave up before it was taken, or a signal.
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      return errnoStatus("accept", "", errno);
    }
    // Small messages go out at once, as adb's own sockets send them.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto state = std::make_unique<TcpConnection::State>();
    state->fd = fd;
    *connection = TcpConnection(std::move(state));
    return Status();
  }
}

void TcpListener::close() {
  if (!state_) state_ = std::make_unique<State>();
  closeDescriptor(&state_->fd);
  state_->port = 0;
}

TcpConnection::TcpConnection() : state_(std::make_unique<State>()) {}
TcpConnection::TcpConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}
TcpConnection::~TcpConnection() {
  if (state_) closeDescriptor(&state_->fd);
}
TcpConnection::TcpConnection(TcpConnection&& other) noexcept = default;
TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    if (state_) closeDescriptor(&state_->fd);
    state_ = std::move(other.state_);
  }
  return *this;
}

// Connects with a blocking socket and takes no StopEvent, so a stop does not cut this call short.
Status TcpConnection::connectLoopback(int port, TcpConnection* connection) {
  connection->close();
  const int fd = aboveStandardDescriptors(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd < 0) return errnoStatus("socket", "", errno);
  const sockaddr_in address = loopbackAddress(port);
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    const int code = errno;
    ::close(fd);
    return errnoStatus("connect", "127.0.0.1:" + std::to_string(port), code);
  }
  connection->state_->fd = fd;
  return Status();
}

bool TcpConnection::isOpen() const { return state_ && state_->fd >= 0; }

// Makes one successful recv() of at most `capacity` bytes, possibly fewer. With a non-zero
// capacity, success with *received 0 and *stopped false means that the far end has finished
// sending.
Status TcpConnection::readSome(const StopEvent& stop, char* buffer, std::size_t capacity,
                               std::size_t* received, bool* stopped) {
  *received = 0;
  *stopped = false;
  if (!isOpen()) return failedStatus("read", "", "connection closed", false);
  while (true) {
    int code = 0;
    const Wait wait = waitFor(state_->fd, POLLIN, stop, &code);
    if (wait == Wait::kStopped) {
      *stopped = true;
      return Status();
    }
    if (wait == Wait::kFailed) return errnoStatus("read", "", code);
    const ssize_t got = ::recv(state_->fd, buffer, capacity, 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errnoStatus("read", "", errno);
    }
    *received = static_cast<std::size_t>(got);
    return Status();
  }
}

// Repeats send() until nothing is left. After a stop or an error part of the bytes may already be
// sent, and the caller is not told how many. Empty input succeeds without looking at the stop.
Status TcpConnection::writeAll(const StopEvent& stop, std::string_view bytes, bool* stopped) {
  *stopped = false;
  if (!isOpen()) return failedStatus("write", "", "connection closed", false);
  while (!bytes.empty()) {
    int code = 0;
    const Wait wait = waitFor(state_->fd, POLLOUT, stop, &code);
    if (wait == Wait::kStopped) {
      *stopped = true;
      return Status();
    }
    if (wait == Wait::kFailed) return errnoStatus("write", "", code);
    // MSG_NOSIGNAL: a closed far end fails the write instead of raising
    // SIGPIPE; MSG_DONTWAIT: poll said there is room, take what fits.
    const ssize_t sent =
        ::send(state_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errnoStatus("write", "", errno);
    }
    // send() may take only a part: of 10 bytes it may accept 6, and the next round waits for room
    // and offers the other 4.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return Status();
}

void TcpConnection::close() {
  if (!state_) state_ = std::make_unique<State>();
  closeDescriptor(&state_->fd);
}

}  // namespace jumpbot::platform
