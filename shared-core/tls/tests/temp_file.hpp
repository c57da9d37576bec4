#pragma once

// A file in the temporary folder, removed again at the end of its scope. Its path depends only on
// the running test and `name`, so a death test's child process finds the same path.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quelt::core::testing {

class TempFile {
 public:
  explicit TempFile(std::string_view contents, std::string_view name = "roots.pem")
      : path_(std::filesystem::temp_directory_path() /
              ("quelt-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::string(name))) {
    std::ofstream(path_, std::ios::binary) << contents;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace quelt::core::testing
