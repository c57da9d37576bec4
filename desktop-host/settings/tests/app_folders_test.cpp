// The application's folders from the desktop's base folders, and the media token's states.

#include <gtest/gtest.h>

#include <quelt/host/app_folders.hpp>
#include <quelt/host/media_token.hpp>

namespace quelt::host {
namespace {

// HOME is set in the first call as well, which shows that it loses to both XDG variables.
TEST(AppFolders, BaseFoldersFromTheXdgVariablesElseHome) {
  auto both = resolve_app_folders(
      "app.quelt.client", FixedEnvironment({{"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}}));
  ASSERT_TRUE(both);
  EXPECT_EQ(both->config_dir, "/c/app.quelt.client");
  EXPECT_EQ(both->data_dir, "/d/app.quelt.client");
  EXPECT_EQ(both->local_data_dir, "/d/app.quelt.client");

  // A relative base folder does not count.
  auto home = resolve_app_folders("app.quelt.client", FixedEnvironment({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}}));
  ASSERT_TRUE(home);
  EXPECT_EQ(home->config_dir, "/h/.config/app.quelt.client");
  // XDG_DATA_HOME is not set here at all, so an unset variable and a relative one are both seen to
  // lead to HOME.
  EXPECT_EQ(home->data_dir, "/h/.local/share/app.quelt.client");

  EXPECT_EQ(resolve_app_folders("app.quelt.client", FixedEnvironment()).error(), "unknown path");
  // One good base is not enough: "/c" serves for the configuration, but "d" is relative and there
  // is no HOME to replace it, so no folders are given.
  EXPECT_EQ(
      resolve_app_folders("app.quelt.client", FixedEnvironment({{"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "d"}}))
          .error(),
      "unknown path");
}

// One object goes through none, empty and filled in turn, each step overwriting the last. The
// empty text has to come back as a present value, which is why it is compared with an optional
// holding "" and not with nullopt.
TEST(MediaToken, StartsWithNoTokenAndAnEmptyTextIsAToken) {
  MediaToken token;
  EXPECT_EQ(media_token_get(token), std::nullopt);
  media_token_set(token, std::string());
  EXPECT_EQ(media_token_get(token), std::optional<std::string>(""));
  media_token_set(token, std::string("t-2"));
  EXPECT_EQ(media_token_get(token), std::optional<std::string>("t-2"));
}

}  // namespace
}  // namespace quelt::host
