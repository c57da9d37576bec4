/*
 * Exercises writing new content under a temporary name in the target's own folder and putting it
 * in the target's place on commit. The tests share a fixture with a fresh temporary folder and
 * judge the outcome from its sorted listing, file contents and permission bits. A file dropped
 * without a commit, or whose commit fails, must leave only what was there before.
 */
#include <quelt/process/file_beside.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace quelt::core {
namespace {

namespace fs = std::filesystem;

std::string content_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const fs::path& path) {
  struct stat found {};
  // lstat reports on a link itself, so a link left at the target would not pass for the file it
  // points to.
  EXPECT_EQ(::lstat(path.c_str(), &found), 0) << path;
  return found.st_mode & 07777;
}

class FileBesideTest : public ::testing::Test {
 protected:
  // Declared ahead of target_, whose initializer reads its path.
  testing::TemporaryFolder home_;
  fs::path target_ = home_.path() / "setting";
};

TEST_F(FileBesideTest, IsHiddenBesideTheTargetWithExactlyItsModeUntilCommitted) {
  std::ofstream(target_) << "old";
  // Under a 077 mask a plain open with 0640 would give 0600, so matching modes show that the mask
  // does not decide the result.
  const mode_t session = ::umask(077);
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0751}}) {
    auto file = FileBeside::create(target_, mode);
    ASSERT_TRUE(file) << file.error().text();
    const std::vector<std::string> names = names_in(home_.path());
    ASSERT_EQ(names.size(), 2u);
    // The name is the 14 characters of this prefix plus 16 more, and its leading dot sorts it
    // ahead of "setting".
    EXPECT_EQ(names[0].substr(0, 14), ".setting.part-");
    EXPECT_EQ(names[0].size(), 14u + 16u);
    EXPECT_EQ(mode_of(home_.path() / names[0]), mode);
    ASSERT_TRUE(file->write_all("new"));
    EXPECT_EQ(content_of(target_), "old");
  }
  ::umask(session);
  // Dropped uncommitted: the target stays and nothing is left beside it.
  EXPECT_EQ(names_in(home_.path()), std::vector<std::string>{"setting"});
  EXPECT_EQ(content_of(target_), "old");
}

TEST_F(FileBesideTest, CommitPutsTheWholeTextInPlaceOfALinkNotThroughIt) {
  const fs::path elsewhere = home_.path() / "elsewhere";
  std::ofstream(elsewhere) << "theirs";
  fs::create_symlink(elsewhere, target_);
  // One mebibyte, followed by a second write, checks that large text arrives whole and that writes
  // append.
  std::string text(1 << 20, 'x');
  {
    auto file = FileBeside::create(target_, 0600);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write_all(text));
    ASSERT_TRUE(file->write_all("end"));
    ASSERT_TRUE(file->set_mode(0644));
    ASSERT_TRUE(file->commit());
  }
  EXPECT_FALSE(fs::is_symlink(target_));
  EXPECT_EQ(content_of(target_), text + "end");
  EXPECT_EQ(mode_of(target_), 0644u);
  EXPECT_EQ(content_of(elsewhere), "theirs");
  EXPECT_EQ(names_in(home_.path()), (std::vector<std::string>{"elsewhere", "setting"}));
}

TEST_F(FileBesideTest, FailuresGiveTheSystemsTextAndLeaveNothingBehind) {
  auto missing = FileBeside::create(home_.path() / "missing" / "setting", 0600);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
  EXPECT_EQ(missing.error().message(), "No such file or directory");

  // A folder in the target's place cannot be renamed over.
  fs::create_directories(target_ / "inside");
  {
    auto file = FileBeside::create(target_, 0600);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write_all("new"));
    auto committed = file->commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().text(), "Is a directory (os error 21)");
  }
  EXPECT_EQ(names_in(home_.path()), std::vector<std::string>{"setting"});

  // Error number 0 names no system error, so the text is a fixed phrase without the "(os error N)"
  // ending.
  EXPECT_EQ(FileError{0}.text(), "failed to write whole buffer");
}

}  // namespace
}  // namespace quelt::core
