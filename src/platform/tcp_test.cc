// Tests of the loopback sockets and the stop event.

#include "platform/tcp.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace jumpbot::platform {
namespace {

// A listener on a free port and a client connected to it, accepted.
struct Pair {
  TcpListener listener;
  TcpConnection client;
  TcpConnection server;
};

// ASSERT_ macros return from this function alone, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well. The out pointer is there because those macros need a
// void function.
void connectPair(const StopEvent& stop, Pair* pair) {
  ASSERT_TRUE(TcpListener::listenLoopback(0, &pair->listener).ok());
  ASSERT_GT(pair->listener.port(), 0);
  // One thread can connect before it accepts: the system completes the handshake for a listening
  // socket and queues the client until accept takes it.
  ASSERT_TRUE(TcpConnection::connectLoopback(pair->listener.port(), &pair->client).ok());
  bool stopped = true;
  ASSERT_TRUE(pair->listener.accept(stop, &pair->server, &stopped).ok());
  ASSERT_FALSE(stopped);
  ASSERT_TRUE(pair->server.isOpen());
}

// Gathers reads until at least `size` bytes are there. An error, a stop or a closed far end ends
// it early, and the short result then fails the caller's comparison.
std::string readAll(const StopEvent& stop, TcpConnection& connection, std::size_t size) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < size) {
    std::size_t received = 0;
    bool stopped = false;
    if (!connection.readSome(stop, buffer, sizeof buffer, &received, &stopped).ok() || stopped ||
        received == 0) {
      break;
    }
    bytes.append(buffer, received);
  }
  return bytes;
}

TEST(TcpTest, CarriesBytesBothWaysAndSeesTheFarEndClose) {
  StopEvent stop;
  Pair pair;
  ASSERT_NO_FATAL_FAILURE(connectPair(stop, &pair));
  // More than a socket buffer takes at once, written while the far end reads.
  std::string large(4 << 20, 'x');
  // Breaks up the run of 'x' with the low byte of the position, such as 0xFD at 4093 and 0xFA at
  // 8186, so that lost or reordered blocks show.
  for (std::size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>(i);
  std::thread writer([&] {
    bool stopped = false;
    EXPECT_TRUE(pair.server.writeAll(stop, large, &stopped).ok());
    EXPECT_FALSE(stopped);
  });
  // An EXPECT, since returning here with `writer` still joinable would end the process.
  EXPECT_EQ(readAll(stop, pair.client, large.size()), large);
  writer.join();

  bool stopped = false;
  ASSERT_TRUE(pair.client.writeAll(stop, "ping", &stopped).ok());
  EXPECT_EQ(readAll(stop, pair.server, 4), "ping");

  pair.client.close();
  char byte;
  std::size_t received = 1;
  EXPECT_TRUE(pair.server.readSome(stop, &byte, 1, &received, &stopped).ok());
  EXPECT_EQ(received, 0u);
  EXPECT_FALSE(stopped);
}

TEST(TcpTest, AStopEndsWaitsForAClientAndForBytes) {
  StopEvent stop;
  Pair pair;
  ASSERT_NO_FATAL_FAILURE(connectPair(stop, &pair));
  EXPECT_FALSE(stop.requested());
  // The client sends nothing, so it is the stop that must end the read, whether requested before
  // the wait begins or during it.
  std::thread requester([&] { stop.request(); });
  char byte;
  std::size_t received = 1;
  bool stopped = false;
  EXPECT_TRUE(pair.server.readSome(stop, &byte, 1, &received, &stopped).ok());
  requester.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(received, 0u);
  EXPECT_TRUE(stop.requested());

  // The stop stays requested and no client is queued, so accept has to return on the stop alone.
  TcpConnection next;
  stopped = false;
  EXPECT_TRUE(pair.listener.accept(stop, &next, &stopped).ok());
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(next.isOpen());
}

TEST(TcpTest, AClosedListenerRefusesClients) {
  TcpListener listener;
  ASSERT_TRUE(TcpListener::listenLoopback(0, &listener).ok());
  const int port = listener.port();
  listener.close();
  EXPECT_FALSE(listener.isOpen());
  TcpConnection client;
  const Status refused = TcpConnection::connectLoopback(port, &client);
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("connect 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << refused.error();
  StopEvent stop;
  TcpConnection connection;
  bool stopped = false;
  EXPECT_FALSE(listener.accept(stop, &connection, &stopped).ok());
}

TEST(TcpTest, APortInUseIsRefused) {
  TcpListener first;
  ASSERT_TRUE(TcpListener::listenLoopback(0, &first).ok());
  TcpListener second;
  // `first` still listens, so its port is taken.
  const Status taken = TcpListener::listenLoopback(first.port(), &second);
  EXPECT_FALSE(taken.ok());
  EXPECT_FALSE(second.isOpen());
}

}  // namespace
}  // namespace jumpbot::platform
