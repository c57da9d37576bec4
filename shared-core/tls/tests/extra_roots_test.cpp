#include <quelt/testing/test_certificates.hpp>
#include <quelt/tls/extra_roots.hpp>
#include <quelt/tls/root_store.hpp>

#include "temp_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace quelt::core {
namespace {

const std::string own_root = testing::make_test_root("Quelt Own Root").pem();
const std::string other_root = testing::make_test_root("Other Root").pem();

TEST(HasPemMarker, FindsTheCertificateMarkerOnly) {
  EXPECT_TRUE(has_pem_marker("junk -----BEGIN CERTIFICATE----- junk"));
  EXPECT_FALSE(has_pem_marker("-----BEGIN certificate-----"));
  EXPECT_FALSE(has_pem_marker("-----BEGIN PRIVATE KEY-----"));
  EXPECT_FALSE(has_pem_marker(""));
}

TEST(LoadExtraRootPems, WithoutFileListsTheBuiltInRootWhenItHasOne) {
  auto with = load_extra_root_pems(own_root, nullptr);
  ASSERT_TRUE(with);
  EXPECT_EQ(*with, std::vector<std::string>{own_root});
  auto without = load_extra_root_pems("", nullptr);
  ASSERT_TRUE(without);
  EXPECT_TRUE(without->empty());
}

TEST(LoadExtraRootPems, AddsTheFileUnlessAnEntryHasTheSameBytes) {
  struct Case {
    std::string builtin;
    std::string file;
    std::vector<std::string> expected;
  };
  const std::string damaged = "-----BEGIN CERTIFICATE-----\n!!!\n-----END CERTIFICATE-----\n";
  for (const Case& c :
       {Case{own_root, own_root, {own_root}}, Case{own_root, own_root + other_root, {own_root, own_root + other_root}},
        Case{"", other_root, {other_root}}, Case{own_root, damaged, {own_root, damaged}}}) {
    testing::TempFile file(c.file);
    auto list = load_extra_root_pems(c.builtin, file.path().c_str());
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, c.expected);
  }
}

TEST(LoadExtraRootPems, RefusesUnreadableFilesAndFilesWithoutMarker) {
  testing::TempFile der(std::string("\x30\x82\x01\x0a", 4), "root.der");
  testing::TempFile invalid_name(other_root, "bad\xff.pem");
  const std::string missing = "/nonexistent/quelt/roots.pem";
  struct Case {
    std::string path;
    std::string text;
  };
  for (const Case& c : {
           Case{missing, "QUELT_EXTRA_CA_FILE: cannot read " + missing + ": No such file or directory (os error 2)"},
           Case{"", "QUELT_EXTRA_CA_FILE: cannot read : No such file or directory (os error 2)"},
           Case{"/", "QUELT_EXTRA_CA_FILE: cannot read /: Is a directory (os error 21)"},
           Case{der.path(), "QUELT_EXTRA_CA_FILE: " + der.path() + " holds no PEM certificate"},
       }) {
    auto list = load_extra_root_pems(own_root, c.path.c_str());
    ASSERT_FALSE(list) << c.path;
    EXPECT_EQ(list.error(), c.text);
  }
  // A path that is no UTF-8 is shown with the replacement character.
  std::string unreadable = invalid_name.path() + ".gone";
  auto list = load_extra_root_pems("", unreadable.c_str());
  ASSERT_FALSE(list);
  EXPECT_THAT(list.error(), ::testing::HasSubstr("bad\xEF\xBF\xBD.pem.gone: No such file"));
}

// The process-wide readers end the program; each death test runs in a child process.
class ExtraRootsDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExtraRootsDeathTest, UnreadableFileEndsTheProgramWithStatus101) {
  EXPECT_EXIT(
      {
        setenv("QUELT_EXTRA_CA_FILE", "/nonexistent/extra.pem", 1);
        extra_root_pems();
      },
      ::testing::ExitedWithCode(101),
      ::testing::Eq(
          "QUELT_EXTRA_CA_FILE: cannot read /nonexistent/extra.pem: No such file or directory (os error 2)\n"));
}

TEST_F(ExtraRootsDeathTest, FileWithoutMarkerEndsTheProgram) {
  testing::TempFile file("not a certificate");
  EXPECT_EXIT(
      {
        setenv("QUELT_EXTRA_CA_FILE", file.path().c_str(), 1);
        extra_root_pems();
      },
      ::testing::ExitedWithCode(101),
      ::testing::Eq("QUELT_EXTRA_CA_FILE: " + file.path() + " holds no PEM certificate\n"));
}

TEST_F(ExtraRootsDeathTest, DamagedBundleEndsTheProgramWhenTheStoreIsBuilt) {
  testing::TempFile file("-----BEGIN CERTIFICATE-----\nnot base64!\n-----END CERTIFICATE-----\n");
  EXPECT_EXIT(
      {
        setenv("QUELT_EXTRA_CA_FILE", file.path().c_str(), 1);
        shared_root_store();
      },
      ::testing::ExitedWithCode(101), ::testing::Eq("extra CA: malformed PEM certificate\n"));
}

TEST(ExtraRootPems, IsBuiltOnceFromTheEnvironment) {
  testing::TempFile file(other_root);
  setenv("QUELT_EXTRA_CA_FILE", file.path().c_str(), 1);
  const auto& first = extra_root_pems();
  unsetenv("QUELT_EXTRA_CA_FILE");
  EXPECT_EQ(&first, &extra_root_pems());
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), other_root);
}

}  // namespace
}  // namespace quelt::core
