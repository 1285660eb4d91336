// Tests of the file system: paths, status, directories, renames, listings, removal and files.
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/files.h"

namespace jumpbot::platform {
namespace {

using test::TempDir;

TEST(FsTest, DirectoryOfKeepsRootsAndTheSystemsSeparators) {
  const struct {
    std::string path;
    std::string directory;
  } cases[] = {
#ifdef _WIN32
      {"C:\\jumpbot\\bin\\jumpbot.exe", "C:\\jumpbot\\bin"},
      {"C:/jumpbot/jumpbot.exe", "C:\\jumpbot"},
      {"C:\\jumpbot.exe", "C:\\"},
      {"\\\\server\\share\\jumpbot.exe", "\\\\server\\share\\"},
      {"jumpbot.exe", "."},
#else
      {"/opt/jumpbot/bin/jumpbot", "/opt/jumpbot/bin"},
      {"/jumpbot", "/"},
      {"bin/jumpbot", "bin"},
      {"jumpbot", "."},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(directoryOf(c.path), c.directory) << c.path;
}

TEST(FsTest, ExecutablePathIsThisProgramWhateverTheWorkingDirectory) {
  std::string path;
  ASSERT_TRUE(executablePath(&path).ok());
  EXPECT_TRUE(test::isRegularFile(path)) << path;
  // The check relies on the test executable having platform_tests somewhere in its path, so
  // renaming the binary breaks it.
  EXPECT_NE(path.find("platform_tests"), std::string::npos) << path;
  EXPECT_TRUE(test::isDirectory(directoryOf(path))) << path;
}

TEST(FsTest, StatusTellsAbsenceFromPresence) {
  TempDir dir;
  test::writeFile(dir.file("file"), "x");
  test::makeDirectory(dir.file("directory"));
  for (const std::string& present : {dir.file("file"), dir.file("directory")}) {
    EXPECT_TRUE(fileStatus(present).ok()) << present;
    EXPECT_TRUE(exists(present)) << present;
  }
  // The second path lacks its parent as well, a case Windows reports with a different error code;
  // both have to count as absent.
  for (const std::string& missing : {dir.file("missing"), dir.file("missing/below")}) {
    const Status status = fileStatus(missing);
    EXPECT_FALSE(status.ok()) << missing;
    EXPECT_TRUE(status.absent()) << missing;
    EXPECT_FALSE(exists(missing)) << missing;
  }
}

TEST(FsTest, IdentityFollowsTheFileNotItsName) {
  TempDir dir;
  test::writeFile(dir.file("file"), "x");
  test::writeFile(dir.file("other"), "x");
  test::makeDirectory(dir.file("sub"));
  FileIdentity file, again, other, sub;
  ASSERT_TRUE(fileIdentity(dir.file("file"), &file).ok());
  ASSERT_TRUE(fileIdentity(dir.file("sub/../file"), &again).ok());
  ASSERT_TRUE(fileIdentity(dir.file("other"), &other).ok());
  ASSERT_TRUE(fileIdentity(dir.file("sub"), &sub).ok());
  EXPECT_TRUE(file.regular && other.regular);
  EXPECT_TRUE(sub.identified);
  EXPECT_FALSE(sub.regular);
  EXPECT_TRUE(sameFile(file, again));
  EXPECT_FALSE(sameFile(file, other));  // equal bytes, another file
  EXPECT_FALSE(sameFile(file, sub));

  // A renamed file is still the same file; the name it left is another.
  ASSERT_TRUE(renameReplacing(dir.file("file"), dir.file("moved")).ok());
  test::writeFile(dir.file("file"), "x");
  FileIdentity moved, fresh;
  ASSERT_TRUE(fileIdentity(dir.file("moved"), &moved).ok());
  ASSERT_TRUE(fileIdentity(dir.file("file"), &fresh).ok());
  EXPECT_TRUE(sameFile(file, moved));
  EXPECT_FALSE(sameFile(moved, fresh));

  FileIdentity none;
  const Status missing = fileIdentity(dir.file("missing"), &none);
  EXPECT_FALSE(missing.ok());
  EXPECT_TRUE(missing.absent());
  EXPECT_FALSE(sameFile(none, none));  // never identified
}

TEST(FsTest, CreateDirectoriesMakesTheParentsAndAcceptsWhatIsThere) {
  TempDir dir;
  const std::string deep = dir.file("a/b/c");
  ASSERT_TRUE(createDirectories(deep).ok());
  EXPECT_TRUE(test::isDirectory(deep));
  // Repeating the call takes the early return for a directory that is already there.
  EXPECT_TRUE(createDirectories(deep).ok());
  test::writeFile(dir.file("plain"), "x");
  EXPECT_FALSE(createDirectories(dir.file("plain")).ok());
  // Here the failure comes from the parent: plain exists but is a file, so nothing can be created
  // below it.
  EXPECT_FALSE(createDirectories(dir.file("plain/below")).ok());
}

TEST(FsTest, RenameReplacesTheTarget) {
  TempDir dir;
  test::writeFile(dir.file("jump.png"), "new");
  test::writeFile(dir.file("1700000000.png"), "old");
  ASSERT_TRUE(renameReplacing(dir.file("jump.png"), dir.file("1700000000.png")).ok());
  EXPECT_EQ(test::readFile(dir.file("1700000000.png")), "new");
  EXPECT_FALSE(exists(dir.file("jump.png")));
  // The first rename used up the source, so this one has nothing to move.
  EXPECT_FALSE(renameReplacing(dir.file("jump.png"), dir.file("again.png")).ok());
}

TEST(FsTest, ListingHoldsFilesAndDirectoriesInByteOrder) {
  TempDir dir;
  for (const char* name : {"b", "a.png", "Z", "\xE4\xB8\xAD", "a"}) test::writeFile(dir.file(name), "");
  test::makeDirectory(dir.file("c"));
  // The stale entry must be gone afterwards, which shows that the list is replaced and not added
  // to.
  std::vector<std::string> names = {"left over"};
  ASSERT_TRUE(listDirectory(dir.path(), &names).ok());
  // Z (0x5A) sorts before a (0x61), a before the longer a.png, and the byte 0xE4 comes last
  // because std::string compares bytes as unsigned.
  EXPECT_EQ(names, (std::vector<std::string>{"Z", "a", "a.png", "b", "c", "\xE4\xB8\xAD"}));
  const Status missing = listDirectory(dir.file("missing"), &names);
  EXPECT_FALSE(missing.ok());
  EXPECT_TRUE(missing.absent());
}

TEST(FsTest, RemoveEntryTakesFilesReadOnlyOnesAndEmptyDirectories) {
  TempDir dir;
  test::writeFile(dir.file("plain"), "x");
  test::writeFile(dir.file("read-only"), "x", 0444);
  test::makeDirectory(dir.file("empty"));
  test::makeDirectory(dir.file("full"));
  test::writeFile(dir.file("full/inside"), "kept");
  for (const char* name : {"plain", "read-only", "empty"}) {
    EXPECT_TRUE(removeEntry(dir.file(name)).ok()) << name;
    EXPECT_FALSE(exists(dir.file(name))) << name;
  }
  // Removal does not recurse: a directory with something in it is refused and its content stays.
  EXPECT_FALSE(removeEntry(dir.file("full")).ok());
  EXPECT_EQ(test::readFile(dir.file("full/inside")), "kept");
  EXPECT_FALSE(removeEntry(dir.file("missing")).ok());
}

TEST(FileTest, WritesAppendsAndReadsBack) {
  TempDir dir;
  const std::string path = dir.file("debug.log");
  test::writeFile(path, "earlier content that is truncated");
  Status status;
  File created = File::createTruncated(path, &status);
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_TRUE(created.isOpen());
  EXPECT_TRUE(created.writeAll("one\n", 4));
  EXPECT_TRUE(created.close().ok());
  EXPECT_FALSE(created.isOpen());
  EXPECT_TRUE(created.close().ok());  // a second close does nothing

  File appended = File::openForAppend(path, &status);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(appended.writeOnce("two\n"));
  EXPECT_EQ(test::readFile(path), "one\ntwo\n");  // nothing is buffered

  File read = File::openForReading(path, &status);
  ASSERT_TRUE(status.ok()) << status.error();
  // The byte already in the vector must survive, since readToEnd appends to what the caller
  // passes.
  std::vector<unsigned char> bytes = {'>'};
  ASSERT_TRUE(read.readToEnd(&bytes).ok());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ">one\ntwo\n");

  // Opening for reading does not create the file, and the status left successful by the previous
  // open is overwritten.
  File missing = File::openForReading(dir.file("missing"), &status);
  EXPECT_FALSE(missing.isOpen());
  EXPECT_FALSE(status.ok());
  EXPECT_TRUE(status.absent());
}

// A header written with a placeholder and filled in at the end, as a
// streamed PNG's height is.
TEST(FileTest, WriteAtReplacesBytesInPlaceAndReadsContinueInChunks) {
  TempDir dir;
  const std::string path = dir.file("rows");
  Status status;
  File out = File::createTruncated(path, &status);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(out.writeAll("head:????|body", 14));
  // The prefix "head:" takes bytes 0 to 4, so offset 5 covers exactly the four question marks and
  // leaves the separator at byte 9 alone.
  EXPECT_TRUE(out.writeAt(5, "1234", 4));
  EXPECT_TRUE(out.close().ok());
  EXPECT_EQ(test::readFile(path), "head:1234|body");
  EXPECT_FALSE(out.writeAt(0, "x", 1));  // closed

  // A limit reads the file in pieces, each read going on where the last
  // one stopped.
  File in = File::openForReading(path, &status);
  ASSERT_TRUE(status.ok()) << status.error();
  std::string pieces;
  for (;;) {
    std::vector<unsigned char> piece;
    ASSERT_TRUE(in.readToEnd(&piece, 3).ok());
    // At the end of the file readToEnd still succeeds but appends nothing, which is what ends the
    // loop.
    if (piece.empty()) break;
    EXPECT_LE(piece.size(), 4u);
    pieces += std::string(piece.begin(), piece.end()) + "|";
  }
  // A limit of 3 lets through up to 4 bytes a call, so the 14 bytes arrive as 4, 4, 4 and 2. The
  // bar inside "4|bo" is file content; the others are added by the loop.
  EXPECT_EQ(pieces, "head|:123|4|bo|dy|");
}

}  // namespace
}  // namespace jumpbot::platform
