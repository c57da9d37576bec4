/*
 * Checks the permission bits that folders and files end up with on a real file system, read back
 * through stat. The umask belongs to the whole process, so the test that changes it puts the
 * session's mask back at its end.
 */
#include <quelt/process/private_files.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

namespace quelt::core {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat found {};
  EXPECT_EQ(::stat(path.c_str(), &found), 0) << path;
  return found.st_mode & 07777;
}

TEST(PrivateFolder, IsCreatedOrRepairedToItsOwnerAlone) {
  testing::TemporaryFolder home;
  const fs::path old_open = home.path() / "old-open";
  const fs::path old_group = home.path() / "old-group";
  const fs::path already = home.path() / "already";
  for (const auto& [folder, mode] : {std::pair(old_open, 0755), std::pair(old_group, 0770), std::pair(already, 0700)}) {
    fs::create_directory(folder);
    ::chmod(folder.c_str(), static_cast<mode_t>(mode));
  }
  std::ofstream(old_open / "inside") << "kept";
  // The missing nested path exercises creation together with its parent; the other three already
  // exist with modes 0755, 0770 and 0700.
  for (const fs::path& folder : {home.path() / "new" / "nested", old_open, old_group, already}) {
    ASSERT_TRUE(make_private_folder(folder)) << folder;
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
  std::ifstream kept(old_open / "inside");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "kept");

  std::ofstream(home.path() / "a-file") << "x";
  // A regular file in the parent's place makes the creation itself fail, so the error must carry a
  // system number.
  auto under_a_file = make_private_folder(home.path() / "a-file" / "sub");
  ASSERT_FALSE(under_a_file);
  EXPECT_NE(under_a_file.error().find("(os error "), std::string::npos) << under_a_file.error();
}

TEST(PrivateFolder, AnotherAccountsFolderIsRefusedAndLeftAsItIs) {
  testing::TemporaryFolder home;
  // As root the test hands a folder to another account; otherwise the root folder is one.
  fs::path theirs = "/";
  if (::geteuid() == 0) {
    theirs = home.path() / "theirs";
    fs::create_directory(theirs);
    // With 0777 still in place afterwards, the test shows that the owner check comes before the
    // chmod, which root could have carried out.
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }
  const mode_t before = mode_of(theirs);
  auto refused = make_private_folder(theirs);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the folder belongs to another user");
  EXPECT_EQ(mode_of(theirs), before);
}

TEST(PrivateFiles, WhatIsCreatedAfterwardsIsTheOwnersAlone) {
  // A 022 mask would leave the 0666 file at 0644 and the folder at 0755, so 0600 and 0700 can come
  // only from the call below.
  const mode_t session = ::umask(022);
  testing::TemporaryFolder home;
  create_files_private();
  const fs::path file = home.path() / "store";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  ::close(fd);
  fs::create_directory(home.path() / "folder");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(home.path() / "folder"), 0700u);
  ::umask(session);
}

}  // namespace
}  // namespace quelt::core
