// Tests of the shell protocol's and the file-transfer protocol's framing.

#include <gtest/gtest.h>

#include <string>

#include "phone-sim/wire/shell_packet.h"
#include "phone-sim/wire/sync_packet.h"

namespace jumpbot::wire {
namespace {

using namespace std::string_literals;

TEST(ShellPacketTest, FramesAnIdALittleEndianLengthAndTheBytes) {
  EXPECT_EQ(encodeShellPacket(ShellId::kStdout, "hi\n"), "\x01\x03\x00\x00\x00hi\n"s);
  EXPECT_EQ(encodeShellPacket(ShellId::kExit, "\x7f"), "\x03\x01\x00\x00\x00\x7f"s);

  // The host's close-stdin, then half of a stdin packet.
  std::string stream = "\x04\x00\x00\x00\x00"s + "\x00\x02\x01\x00\x00"s + "ab";
  ShellPacket packet;
  ASSERT_TRUE(takeShellPacket(&stream, &packet));
  EXPECT_EQ(packet.id, ShellId::kCloseStdin);
  EXPECT_EQ(packet.data, "");
  EXPECT_FALSE(takeShellPacket(&stream, &packet));
  EXPECT_EQ(stream.size(), 7u);  // left as it was until the rest comes
}

TEST(SyncPacketTest, TakesRequestsAndKnowsWhichNumbersAreLengths) {
  // A stat_v2 request, a DATA chunk, a DONE whose number is a time, and
  // the start of a RECV.
  std::string stream = "STA2\x0d\x00\x00\x00/sdcard/a.png"s +
                       "DATA\x03\x00\x00\x00xyz"s + "DONE\x10\x32\x54\x76"s + "RECV\x05\x00"s;
  SyncPacket packet;
  ASSERT_EQ(takeSyncPacket(&stream, &packet), SyncTake::kPacket);
  EXPECT_EQ(packet.id, kSyncStat2);
  EXPECT_EQ(packet.data, "/sdcard/a.png");
  ASSERT_EQ(takeSyncPacket(&stream, &packet), SyncTake::kPacket);
  EXPECT_EQ(packet.id, kSyncData);
  EXPECT_EQ(packet.data, "xyz");
  ASSERT_EQ(takeSyncPacket(&stream, &packet), SyncTake::kPacket);
  EXPECT_EQ(packet.id, kSyncDone);
  EXPECT_EQ(packet.number, 0x76543210u);
  EXPECT_EQ(packet.data, "");
  EXPECT_EQ(takeSyncPacket(&stream, &packet), SyncTake::kNeedMore);

  std::string tooLong = "DATA\x01\x00\x01\x00"s;  // 64 KiB + 1
  EXPECT_EQ(takeSyncPacket(&tooLong, &packet), SyncTake::kTooLong);
  EXPECT_EQ(tooLong.size(), 8u);
}

TEST(SyncPacketTest, EncodesTheStatRepliesOfBothVersions) {
  const SyncStat file{0, 0100644, 0x0102030405, 1700000000};
  const std::string v2 = encodeStatV2(kSyncStat2, file);
  ASSERT_EQ(v2.size(), kStatV2Bytes);
  EXPECT_EQ(v2.substr(0, 8), "STA2\0\0\0\0"s);
  EXPECT_EQ(v2.substr(24, 4), "\xa4\x81\x00\x00"s);          // mode
  EXPECT_EQ(v2.substr(40, 8), "\x05\x04\x03\x02\x01\x00\x00\x00"s);  // size
  EXPECT_EQ(v2.substr(56, 8), "\x00\xf1\x53\x65\x00\x00\x00\x00"s);  // mtime

  const std::string missing = encodeStatV2(kSyncLstat2, {2, 0, 0, 0});
  EXPECT_EQ(missing.substr(0, 8), "LST2\x02\x00\x00\x00"s);
  EXPECT_EQ(missing.substr(8), std::string(64, '\0'));

  EXPECT_EQ(encodeStatV1(file), "STAT\xa4\x81\x00\x00\x05\x04\x03\x02\x00\xf1\x53\x65"s);
  // The first version has no error: all zeros say that nothing is there.
  EXPECT_EQ(encodeStatV1({2, 0100644, 5, 5}), "STAT"s + std::string(12, '\0'));

  EXPECT_EQ(encodeSyncFail("open failed"), "FAIL\x0b\x00\x00\x00open failed"s);
  EXPECT_EQ(encodeSyncHeader(kSyncOkay, 0), "OKAY\0\0\0\0"s);
}

}  // namespace
}  // namespace jumpbot::wire
