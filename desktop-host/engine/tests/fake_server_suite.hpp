#pragma once

// FakeServerSuite: a test fixture whose suite shares one fake server process. Every test starts
// from the server's reset state with Alice signed in; `token_` is her access token.

#include <quelt/testing/fake_server_process.hpp>

#include <gtest/gtest.h>

#include <string>

namespace quelt::host::testing {

class FakeServerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = core::testing::FakeServerProcess::start();
    ASSERT_TRUE(started.has_value()) << started.error();
    server_ = std::move(*started).release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    ASSERT_EQ(server_->request("POST", "/__test/reset", "{}")->status, 204);
    auto token = server_->sign_in("alice@example.test", "alice-password");
    ASSERT_TRUE(token.has_value()) << token.error();
    token_ = *token;
  }

  inline static core::testing::FakeServerProcess* server_ = nullptr;
  std::string token_;
};

}  // namespace quelt::host::testing
