/*
 * Runs the two shared-area functions on a real temporary tree, in which secret.txt and the sibling
 * shared-old lie outside the shared folder. SetUp fills a new tree before each test, so a test may
 * delete or relink parts of it freely. Expected slices go through base64_encode as well, and one
 * literal pins the encoding itself.
 */
#include <quelt/host/base64.hpp>
#include <quelt/host/shared_files.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

namespace quelt::host {
namespace {

namespace fs = std::filesystem;

class SharedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(shared_ / "sub");
    fs::create_directories(local_ / "shared-old");
    write(shared_ / "abc.bin", "abc");
    write(shared_ / "sub" / "photo.jpg", "0123456789");
    write(local_ / "secret.txt", "secret");
    write(local_ / "shared-old" / "x.txt", "old");
  }
  // The stream is a temporary, so the file is flushed and closed before the next statement.
  static void write(const fs::path& file, std::string_view bytes) { std::ofstream(file, std::ios::binary) << bytes; }
  core::Result<std::string, std::string> chunk(const fs::path& path, std::uint64_t offset, std::uint64_t length) {
    return shared_file_chunk(folders_, path.string(), offset, length);
  }

  // The order of these fields matters: each later path is built from the earlier ones, and
  // folders_ from both home_ and local_.
  core::testing::TemporaryFolder home_;
  fs::path local_ = home_.path() / "local";
  fs::path shared_ = local_ / "shared";
  core::Result<AppFolders, std::string> folders_ = AppFolders{home_.path() / "config", home_.path() / "data", local_};
};

TEST_F(SharedFilesTest, ReadsTheAskedRangeInBase64) {
  struct Case {
    std::uint64_t offset;
    std::uint64_t length;
    std::string bytes;
  };
  const Case cases[] = {
      {0, 3, "abc"},
      {0, 10, "abc"},  // the same four characters as with length 3
      {2, 1, "c"},     // "Yw=="
      {1, 100, "bc"},
      {3, 5, ""},
      {1000, 5, ""},
      {0, 0, ""},
      {0, std::numeric_limits<std::uint64_t>::max(), "abc"},  // nothing set aside beyond the file
  };
  for (const Case& c : cases) {
    auto read = chunk(shared_ / "abc.bin", c.offset, c.length);
    ASSERT_TRUE(read) << c.offset << "+" << c.length << ": " << read.error();
    EXPECT_EQ(*read, base64_encode(c.bytes)) << c.offset << "+" << c.length;
  }
  // The byte 'c' is 0x63: its bits 011000 and 11, filled up to 110000, are 24 and 48, "Y" and "w".
  EXPECT_EQ(*chunk(shared_ / "abc.bin", 2, 1), "Yw==");
  // Ten bytes from offset 8 leave two, though eight are asked for.
  EXPECT_EQ(*chunk(shared_ / "sub" / "photo.jpg", 8, 8), base64_encode("89"));
  // A ".." is no reason to refuse as long as the resolved path stays inside.
  EXPECT_EQ(*chunk(shared_ / "sub" / ".." / "abc.bin", 0, 1), base64_encode("a"));
}

TEST_F(SharedFilesTest, OnlyFilesThatResolveInsideTheFolderAreRead) {
  // One link leaves the area through a file, one enters it from outside, and "up" leaves through a
  // folder in the middle of a path.
  fs::create_symlink(local_ / "secret.txt", shared_ / "link-out");
  fs::create_symlink(shared_ / "abc.bin", local_ / "link-in");
  fs::create_directory_symlink(local_, shared_ / "up");
  const fs::path outside[] = {
      local_ / "secret.txt",
      shared_ / ".." / "secret.txt",
      shared_ / "sub" / ".." / ".." / "secret.txt",
      local_ / "shared-old" / "x.txt",  // a sibling whose name begins with "shared"
      shared_ / "link-out",
      shared_ / "up" / "secret.txt",
      shared_ / "missing.bin",
      "",
      "/",
  };
  for (const fs::path& path : outside) {
    // Length 0 is refused too, because the path is checked before the length is used; an outside
    // path never yields an empty success.
    for (std::uint64_t length : {std::uint64_t{0}, std::uint64_t{5}}) {
      auto read = chunk(path, 0, length);
      ASSERT_FALSE(read) << path;
      EXPECT_EQ(read.error(), "not a shared file") << path;
    }
  }
  // A link from outside to a file inside resolves inside.
  EXPECT_EQ(*chunk(local_ / "link-in", 0, 3), base64_encode("abc"));
}

TEST_F(SharedFilesTest, ARelativePathIsTakenFromTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(shared_ / "sub");
  auto read = chunk("../abc.bin", 0, 3);
  // The current folder belongs to the whole process, so it is put back before an assertion can end
  // the test.
  fs::current_path(before);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, base64_encode("abc"));
}

TEST_F(SharedFilesTest, TheFolderItselfPassesTheCheckButIsNoFileToRead) {
  // Both paths pass is_inside, and open accepts a folder for reading; the fstat check is what
  // turns them away.
  for (const fs::path& folder : {shared_, shared_ / "sub"}) {
    auto read = chunk(folder, 0, 1);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Is a directory (os error 21)");
  }
}

TEST_F(SharedFilesTest, ClearingRemovesTheAreaAndIsFineTwice) {
  EXPECT_TRUE(shared_files_clear(folders_));
  EXPECT_FALSE(fs::exists(shared_));
  EXPECT_TRUE(fs::exists(local_ / "secret.txt"));
  EXPECT_TRUE(shared_files_clear(folders_));
  // With the folder gone its own resolution fails, so the file that still exists in local_ gets
  // the same answer as the deleted one.
  EXPECT_EQ(chunk(shared_ / "abc.bin", 0, 3).error(), "not a shared file");
  EXPECT_EQ(chunk(local_ / "secret.txt", 0, 3).error(), "not a shared file");
}

TEST_F(SharedFilesTest, ClearingALinkedAreaLeavesWhatItPointsTo) {
  // The real folder has to go first, or the link could not take its name.
  fs::remove_all(shared_);
  fs::create_directory_symlink(local_ / "shared-old", shared_);
  EXPECT_TRUE(shared_files_clear(folders_));
  // Asks about the link itself; its target is still there, so a status that follows links would
  // not be about the removed entry.
  EXPECT_FALSE(fs::exists(fs::symlink_status(shared_)));
  EXPECT_TRUE(fs::exists(local_ / "shared-old" / "x.txt"));
}

TEST_F(SharedFilesTest, WithoutALocalDataFolderBothFailWithItsText) {
  // The files are still on disk, so the text shows that both functions stop at the folders result
  // before they touch any path.
  folders_ = core::unexpected(std::string("unknown path"));
  EXPECT_EQ(chunk(shared_ / "abc.bin", 0, 3).error(), "unknown path");
  EXPECT_EQ(shared_files_clear(folders_).error(), "unknown path");
}

}  // namespace
}  // namespace quelt::host
