// Tests of a connection's state machine and its services, driven as the
// adb host drives them, against a device of fixed answers.

#include "phone-sim/wire/session.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "phone-sim/wire/shell_packet.h"
#include "phone-sim/wire/sync_packet.h"

namespace jumpbot::wire {
namespace {

using namespace std::string_literals;

class FakeDevice : public Device {
 public:
  ShellOutcome shell(std::string_view command) override {
    commands.emplace_back(command);
    // The one failing command: text on stderr alone and status 3, so tests can tell the two shell
    // protocols apart by what survives of it.
    if (command == "fail") return {"", "no such thing\n", 3};
    return {"out:" + std::string(command), "", 0};
  }
  FileStatus stat(std::string_view path) override {
    const auto found = files.find(std::string(path));
    if (found == files.end()) return {FileError::kNoEntry};
    return {FileError::kNone, 0100644, found->second.size(), 1700000000};
  }
  FileRead readFile(std::string_view path) override {
    const auto found = files.find(std::string(path));
    if (found == files.end()) return {FileError::kNoEntry, {}};
    return {FileError::kNone, found->second};
  }
  FileError writeFile(std::string_view path, std::string_view bytes, std::uint32_t mode) override {
    // Any path below /full/ acts as a disk without room and stores nothing, which gives the push
    // tests a write error.
    if (path.starts_with("/full/")) return FileError::kNoSpace;
    files[std::string(path)] = bytes;
    modes[std::string(path)] = mode;
    return FileError::kNone;
  }

  std::vector<std::string> commands;
  std::map<std::string, std::string> files;
  std::map<std::string, std::uint32_t> modes;
};

// The host's side: sends messages to the session and follows one stream.
class Host {
 public:
  // The session keeps references to the device, the options and the counts, so it is handed this
  // object's own members and not the constructor's argument, which is gone after the call.
  explicit Host(WireOptions options = {}, std::uint32_t maxData = 1 << 20)
      : options_(std::move(options)), session_(device, options_, counts_), maxData_(maxData) {}

  std::vector<Message> send(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1,
                            std::string data = {}) {
    // Taking the queue after each message empties it, so the result holds just the replies that
    // this one message caused.
    session_.receive({command, arg0, arg1, std::move(data)});
    return session_.takeOutgoing();
  }

  std::vector<Message> connect() {
    return send(kConnect, kVersionSkipChecksum, maxData_, "host::features=shell_v2,stat_v2");
  }

  // Opens `service` as the host's stream 7 and gives the device's id for it
  // (0 when the device refused); *replies gets what came after its OKAY.
  std::uint32_t open(const std::string& service, std::vector<Message>* replies) {
    // The trailing NUL is part of the name on the wire, and Session::open strips it. Every stream
    // uses host id 7, so streams are told apart by the device's id alone.
    std::vector<Message> out = send(kOpen, 7, 0, service + '\0');
    // A refusal comes as a CLSE, and a session that is not online gives nothing at all; both count
    // as 0, which the session never hands out as an id.
    if (out.empty() || out[0].command != kOkay) {
      *replies = out;
      return 0;
    }
    EXPECT_EQ(out[0].arg1, 7u);
    const std::uint32_t id = out[0].arg0;
    // A service may already write when it starts, so WRTEs can follow the OKAY in the same batch.
    // They must reach drain, because the stream sends nothing more until they are acknowledged.
    replies->assign(out.begin() + 1, out.end());
    return id;
  }

  // Takes the stream's WRTEs in *messages and acknowledges each, as the host
  // does, until the device closes the stream or sends nothing more; gives
  // the bytes. *closed tells whether a CLSE came; *writes counts the WRTEs.
  std::string drain(std::uint32_t id, std::vector<Message> messages, bool* closed,
                    int* writes = nullptr) {
    std::string bytes;
    *closed = false;
    // Works in rounds: each acknowledged WRTE frees at most one further message, the next WRTE or
    // the CLSE, which is collected for the next round. A round that yields nothing ends the loop,
    // with the stream closed, idle or cut.
    while (!messages.empty()) {
      std::vector<Message> next;
      for (const Message& message : messages) {
        if (message.command == kClose) {
          EXPECT_EQ(message.arg0, id);
          EXPECT_EQ(message.arg1, 7u);
          *closed = true;
          continue;
        }
        if (message.command == kOkay) continue;  // the ack of a host WRTE
        EXPECT_EQ(message.command, kWrite) << commandName(message.command);
        EXPECT_LE(message.data.size(), maxData_);
        bytes += message.data;
        // Adds to the caller's count without resetting it, so the caller sets it to 0 first.
        if (writes) ++*writes;
        // The sender's own stream id goes first, so the host's 7 comes before the device's id; the
        // session ignores the message if either does not match.
        const std::vector<Message> after = send(kOkay, 7, id);
        next.insert(next.end(), after.begin(), after.end());
      }
      messages = std::move(next);
    }
    return bytes;
  }

  FakeDevice device;
  Session& session() { return session_; }

 private:
  WireOptions options_;
  WireCounts counts_;
  Session session_;
  std::uint32_t maxData_;
};

TEST(SessionTest, AnswersTheGreetingWithTheDevicesBannerAndFeatures) {
  Host host;
  // Nothing is served before the greeting.
  EXPECT_TRUE(host.send(kOpen, 7, 0, "shell:echo\0"s).empty());
  // The session starts at the lowest version, which still carries checksums, and drops them once
  // the greeting has agreed on a later one.
  EXPECT_TRUE(host.session().usesChecksums());

  const std::vector<Message> out = host.connect();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].command, kConnect);
  EXPECT_EQ(out[0].arg0, 0x01000001u);
  EXPECT_EQ(out[0].arg1, 1u << 20);
  EXPECT_EQ(out[0].data.rfind("device::", 0), 0u);
  EXPECT_NE(out[0].data.find(";features=shell_v2,stat_v2"), std::string::npos) << out[0].data;
  EXPECT_TRUE(host.session().online());
  EXPECT_FALSE(host.session().usesChecksums());

  WireOptions old;
  old.shellV2 = false;
  old.statV2 = false;
  EXPECT_EQ(deviceFeatures(old), "");
  old.statV2 = true;
  // With shell_v2 off, stat_v2 stands first and must not bring its separating comma along.
  EXPECT_EQ(deviceFeatures(old), "stat_v2");
  // 17 is the length of ";features=stat_v2", so this compares the very end of the banner.
  EXPECT_EQ(deviceBanner(old).substr(deviceBanner(old).size() - 17), ";features=stat_v2");
}

TEST(SessionTest, RunsAShellCommandInTheShellProtocolAndClosesTheStream) {
  Host host;
  host.connect();
  std::vector<Message> replies;
  const std::uint32_t id = host.open("shell,v2,TERM=xterm,raw:fail", &replies);
  ASSERT_NE(id, 0u);
  // The host's close-stdin is acknowledged and changes nothing.
  const std::vector<Message> ack =
      host.send(kWrite, 7, id, encodeShellPacket(ShellId::kCloseStdin, ""));
  // The acknowledgement comes alone because the output sent at the open is still unacknowledged;
  // the rest of the stream, its CLSE included, waits for the host's OKAY in drain.
  ASSERT_EQ(ack.size(), 1u);
  EXPECT_EQ(ack[0].command, kOkay);
  EXPECT_EQ(ack[0].arg0, id);
  EXPECT_EQ(ack[0].arg1, 7u);

  bool closed = false;
  std::string stream = host.drain(id, replies, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(host.device.commands, std::vector<std::string>{"fail"});
  ShellPacket packet;
  ASSERT_TRUE(takeShellPacket(&stream, &packet));
  // Standard output was empty and gets no packet of its own, so stderr comes first and the exit
  // status, one byte of value 3, comes last.
  EXPECT_EQ(packet.id, ShellId::kStderr);
  EXPECT_EQ(packet.data, "no such thing\n");
  ASSERT_TRUE(takeShellPacket(&stream, &packet));
  EXPECT_EQ(packet.id, ShellId::kExit);
  EXPECT_EQ(packet.data, "\x03");
  EXPECT_EQ(stream, "");
  EXPECT_EQ(host.session().openStreams(), 0u);
}

TEST(SessionTest, APlainShellStreamCarriesTheOutputAlone) {
  Host host;
  host.connect();
  std::vector<Message> replies;
  const std::uint32_t id = host.open("shell:screencap -p /sdcard/jump.png", &replies);
  bool closed = false;
  EXPECT_EQ(host.drain(id, replies, &closed), "out:screencap -p /sdcard/jump.png");
  EXPECT_TRUE(closed);
  // A failing command's status is lost; its error text comes as output.
  const std::uint32_t failing = host.open("shell:fail", &replies);
  EXPECT_EQ(host.drain(failing, replies, &closed), "no such thing\n");
}

TEST(SessionTest, RefusesAServiceItDoesNotHave) {
  Host host;
  host.connect();
  std::vector<Message> replies;
  EXPECT_EQ(host.open("reverse:forward:tcp:1;tcp:2", &replies), 0u);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].command, kClose);
  // No stream was made on the device's side, so the CLSE carries 0 where the device's id would
  // stand.
  EXPECT_EQ(replies[0].arg0, 0u);
  EXPECT_EQ(replies[0].arg1, 7u);
}

// The sync requests `requests` sent in pieces of `piece` bytes.
std::vector<Message> sendInPieces(Host& host, std::uint32_t id, const std::string& requests,
                                  std::size_t piece) {
  // Gathers the session's WRTEs without acknowledging them, so further output piles up in the
  // stream's outbox until the caller passes the result to drain.
  std::vector<Message> out;
  for (std::size_t at = 0; at < requests.size(); at += piece) {
    const std::vector<Message> more = host.send(kWrite, 7, id, requests.substr(at, piece));
    // The session acknowledges a write before the service sees its bytes, so the OKAY is first. If
    // the stream had closed, there would be no reply and at() would throw.
    EXPECT_EQ(more.at(0).command, kOkay);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

// Header and payload of any request whose number is a length; it also serves for DATA chunks and,
// with an empty path, for QUIT.
std::string request(std::uint32_t id, const std::string& path) {
  return encodeSyncHeader(id, static_cast<std::uint32_t>(path.size())) + path;
}

TEST(SessionTest, PullsAFileInChunksOfAtMost64KiBOneUnacknowledgedWriteAtATime) {
  Host host({}, 100000);  // a host that takes payloads of 100000 bytes
  host.connect();
  std::string file(200000, '\0');
  // Neighbouring bytes differ, so a lost or repeated byte at a chunk or payload border shows in
  // the comparison.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  host.device.files["/sdcard/jump.png"] = file;
  std::vector<Message> replies;
  const std::uint32_t id = host.open("sync:", &replies);
  ASSERT_NE(id, 0u);
  // Both rounds use the same stream, which shows that a finished pull leaves the service open.
  // Pieces of 3 bytes split even the 8-byte headers; the two requests together take 48 bytes, so
  // 1000 puts them in a single write.
  for (std::size_t piece : {std::size_t{3}, std::size_t{1000}}) {
    const std::string requests = request(kSyncStat2, "/sdcard/jump.png") +
                                 request(kSyncRecv, "/sdcard/jump.png");
    bool closed = false;
    int writes = 0;
    std::string stream = host.drain(id, sendInPieces(host, id, requests, piece), &closed, &writes);
    EXPECT_FALSE(closed);
    EXPECT_GE(writes, 3);  // 200 kB in payloads of 100000 bytes at most
    ASSERT_GE(stream.size(), kStatV2Bytes);
    EXPECT_EQ(stream.substr(0, 8), "STA2\0\0\0\0"s);
    stream.erase(0, kStatV2Bytes);
    std::string pulled;
    SyncPacket packet;
    // The packet that ends the loop has already been taken off the stream, so the checks below
    // find DONE in `packet` and nothing left over.
    while (takeSyncPacket(&stream, &packet) == SyncTake::kPacket && packet.id == kSyncData) {
      EXPECT_LE(packet.data.size(), kMaxSyncData);
      pulled += packet.data;
    }
    EXPECT_EQ(packet.id, kSyncDone);
    EXPECT_EQ(stream, "");
    EXPECT_EQ(pulled, file);
  }
  bool closed = false;
  EXPECT_EQ(host.drain(id, host.send(kWrite, 7, id, request(kSyncQuit, "")), &closed), "");
  EXPECT_TRUE(closed);
}

TEST(SessionTest, SyncErrorsComeAsAnErrnoOrAFailThatEndsTheService) {
  Host host;
  host.connect();
  std::vector<Message> replies;
  const std::uint32_t id = host.open("sync:", &replies);
  bool closed = false;
  // A failed stat keeps the service running, so the next two requests go out on the same stream;
  // the failed RECV is the one that closes it.
  const std::string stat = host.drain(id, host.send(kWrite, 7, id, request(kSyncStat2, "/nope")),
                                      &closed);
  EXPECT_EQ(stat.substr(0, 8), "STA2\x02\x00\x00\x00"s);  // ENOENT
  EXPECT_EQ(host.drain(id, host.send(kWrite, 7, id, request(kSyncStat, "/nope")), &closed),
            "STAT"s + std::string(12, '\0'));
  EXPECT_EQ(host.drain(id, host.send(kWrite, 7, id, request(kSyncRecv, "/nope")), &closed),
            encodeSyncFail("open failed: No such file or directory"));
  EXPECT_TRUE(closed);

  const struct {
    std::string requests;
    std::string reply;
  } failures[] = {
      {request(kSyncSend, "/sdcard/x"), encodeSyncFail("missing , in ID_SEND")},
      {request(kSyncSend, "/sdcard/x,rw"), encodeSyncFail("bad mode")},
      {request(kSyncSend, "/sdcard/x,420") + request(kSyncStat2, "/y"),
       encodeSyncFail("invalid data message")},
      {request(kSyncSend, "/full/x,420") + encodeSyncHeader(kSyncDone, 0),
       encodeSyncFail("couldn't create file: No space left on device")},
      {request(kSyncList, "/sdcard"), encodeSyncFail("unknown command")},
      {encodeSyncHeader(kSyncRecv, 2000) + std::string(2000, 'a'), encodeSyncFail("path too long")},
  };
  for (const auto& failure : failures) {
    // A FAIL closes its stream, so each case needs a fresh one.
    const std::uint32_t next = host.open("sync:", &replies);
    EXPECT_EQ(host.drain(next, host.send(kWrite, 7, next, failure.requests), &closed),
              failure.reply);
    EXPECT_TRUE(closed) << failure.reply;
  }
}

TEST(SessionTest, PushesAFileAndAnswersOkayOnceItIsWritten) {
  Host host;
  host.connect();
  std::vector<Message> replies;
  const std::uint32_t id = host.open("sync:", &replies);
  // The path holds a comma itself, so the mode is what follows the last one. DONE's number is a
  // time: taken as a length, it would leave the service waiting for 1700000000 bytes.
  const std::string requests = request(kSyncSend, "/sdcard/dir,x/in.bin,33188") +
                               request(kSyncData, "hello ") + request(kSyncData, "phone") +
                               encodeSyncHeader(kSyncDone, 1700000000);
  bool closed = false;
  EXPECT_EQ(host.drain(id, sendInPieces(host, id, requests, 5), &closed), "OKAY\0\0\0\0"s);
  EXPECT_FALSE(closed);
  EXPECT_EQ(host.device.files["/sdcard/dir,x/in.bin"], "hello phone");
  EXPECT_EQ(host.device.modes["/sdcard/dir,x/in.bin"], 0644u);  // 33188 = 0100644
}

TEST(SessionTest, CutsTheLinkHalfwayThroughTheChosenPull) {
  WireOptions options;
  // Pulls are counted from 1 across the host's streams, so the first runs to its end and the
  // second is cut.
  options.dropPull = 2;
  Host host(options);
  host.connect();
  host.device.files["/a"] = std::string(100000, 'a');
  std::vector<Message> replies;
  const std::uint32_t id = host.open("sync:", &replies);
  bool closed = false;
  const std::string first = host.drain(id, host.send(kWrite, 7, id, request(kSyncRecv, "/a")),
                                       &closed);
  EXPECT_EQ(first.size(), 100000u + 3 * kSyncHeaderBytes);  // two DATA and a DONE
  EXPECT_FALSE(host.session().cutLink());
  const std::string second = host.drain(id, host.send(kWrite, 7, id, request(kSyncRecv, "/a")),
                                        &closed);
  EXPECT_TRUE(host.session().cutLink());
  // The whole reply is 100000 bytes and three 8-byte headers, 100024 in all, so the cut pull ends
  // after 50012 bytes, within the first DATA chunk.
  EXPECT_EQ(second, first.substr(0, first.size() / 2));
  // Nothing more is answered on a cut link.
  EXPECT_TRUE(host.send(kOkay, 7, id).empty());
}

TEST(SessionTest, AnUnauthorizedPhoneAsksForSignaturesAndNeverGoesOnline) {
  WireOptions options;
  options.unauthorized = true;
  Host host(options);
  std::vector<Message> out = host.connect();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].command, kAuth);
  EXPECT_EQ(out[0].arg0, kAuthToken);
  EXPECT_EQ(out[0].data.size(), kAuthTokenBytes);
  const std::string firstToken = out[0].data;

  out = host.send(kAuth, kAuthSignature, 0, std::string(256, 's'));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].arg0, kAuthToken);
  // The token generator carries its state on from one request to the next, so a refused signature
  // is answered with different bytes.
  EXPECT_NE(out[0].data, firstToken);
  EXPECT_TRUE(host.send(kAuth, kAuthPublicKey, 0, "QAAAA... user@host\0"s).empty());
  EXPECT_FALSE(host.session().online());
  EXPECT_TRUE(host.send(kOpen, 7, 0, "shell:echo\0"s).empty());
  EXPECT_TRUE(host.device.commands.empty());
}

TEST(SessionTest, IgnoresMessagesForStreamsItDoesNotHave) {
  Host host;
  host.connect();
  // Local ids count up from 1, so 99 is an id that this session has not given out.
  EXPECT_TRUE(host.send(kOkay, 7, 99).empty());
  EXPECT_TRUE(host.send(kWrite, 7, 99, "x").empty());
  EXPECT_TRUE(host.send(kClose, 7, 99).empty());
  std::vector<Message> replies;
  const std::uint32_t id = host.open("sync:", &replies);
  // The right local id with another host id is not that stream.
  EXPECT_TRUE(host.send(kWrite, 8, id, "x").empty());
  // The host's CLSE removes the stream without an answering CLSE.
  EXPECT_TRUE(host.send(kClose, 7, id).empty());
  EXPECT_EQ(host.session().openStreams(), 0u);
}

}  // namespace
}  // namespace jumpbot::wire
