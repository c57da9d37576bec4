#pragma once

// The server's data for the program's figures, set through the fake server's control API.
// The bench account: alice (who signs in) and bob in one workspace with the channels "general"
// and "random"; general holds `messages` messages, all read by alice, so that it opens at its
// newest message.

#include <quelt/base/result.hpp>
#include <quelt/testing/fake_server_process.hpp>

#include <filesystem>
#include <string>

namespace quelt::host::bench {

inline constexpr const char* bench_email = "alice@example.test";
inline constexpr const char* bench_password = "alice-password";
inline constexpr const char* bench_user = "u-alice";
inline constexpr const char* bench_poster = "u-bob";
inline constexpr const char* bench_channel = "c-general";
inline constexpr const char* bench_channel_name = "general";

// Replaces the server's whole state with the bench account.
core::Result<void, std::string> seed_bench_account(const core::testing::FakeServerProcess& server, int messages);
// Replaces it with the demo data (alice's password is the bench account's).
core::Result<void, std::string> seed_demo(const core::testing::FakeServerProcess& server);
// A SQLite store at `path` as the engine would have left it after reading the whole bench
// channel: every message the server holds there, the channel's positions at its head.
core::Result<void, std::string> fill_bench_store(const core::testing::FakeServerProcess& server, const std::string& token,
                                                 const std::filesystem::path& path, int messages);

}  // namespace quelt::host::bench
