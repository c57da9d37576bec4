#pragma once

// Key pairs made by the minisign tool at test time, in a temporary folder, and files signed
// with them.

#include <quelt/testing/temporary_folder.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace quelt::host::testing {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class MinisignKeys {
 public:
  // False when the tool failed.
  bool make(const core::testing::TemporaryFolder& folder, const std::string& name) {
    public_path_ = folder.file(name + ".pub");
    secret_path_ = folder.file(name + ".key");
    scratch_ = folder.file(name + ".data");
    return run("minisign -G -W -f -p '" + public_path_ + "' -s '" + secret_path_ + "' >/dev/null 2>&1");
  }

  std::string public_key_file() const { return read_file(public_path_); }

  // The signature file of `data`; empty when the tool failed.
  std::string sign(std::string_view data, const std::string& trusted_comment, bool legacy = false) const {
    write_file(scratch_, data);
    const std::string signature = scratch_ + ".minisig";
    if (!run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + secret_path_ + "' -m '" + scratch_ +
             "' -x '" + signature + "' -t '" + trusted_comment + "' >/dev/null 2>&1")) {
      return {};
    }
    return read_file(signature);
  }

 private:
  static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

  std::string public_path_;
  std::string secret_path_;
  std::string scratch_;
};

}  // namespace quelt::host::testing
