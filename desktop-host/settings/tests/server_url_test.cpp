// The server URL: where it comes from at start-up, how a typed URL is normalised, and what a
// stored one leaves on disk.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <quelt/host/server_url.hpp>

#include <quelt/testing/temporary_folder.hpp>

namespace quelt::host {
namespace {

using core::testing::TemporaryFolder;

// Only builds paths. The configuration folder lies two levels down and does not exist yet, so the
// code under test has to create it with its parent.
AppFolders folders_in(const TemporaryFolder& folder) {
  return AppFolders{folder.path() / "config" / "app.quelt.client", folder.path() / "data", folder.path() / "data"};
}

// Binary mode and stream buffer iterators keep each byte, white space included, so a stray line
// end would show. A file that cannot be opened reads as an empty text.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes past set_server_url, so that a test can store text which normalisation would change or
// refuse, such as blanks or bytes that are not UTF-8.
void write_setting(const AppFolders& folders, std::string_view text) {
  std::filesystem::create_directories(folders.config_dir);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is read back.
  std::ofstream(folders.config_dir / "server-url", std::ios::binary) << text;
}

TEST(NormaliseServerUrl, TrimsDropsSlashesAddsTheSchemeAndChecksIt) {
  struct Case {
    std::string_view typed;
    std::string_view result;  // the URL, or the error text
  };
  const Case cases[] = {
      {"  myserver:8080/ ", "http://myserver:8080"},
      {"https://host/api//", "https://host/api"},
      {"\u00a0\u3000https://host\n", "https://host"},
      {"http://a", "http://a"},
      {"", "Укажите адрес сервера"},
      {" \t\r\n", "Укажите адрес сервера"},
      {" /// ", "Укажите адрес сервера"},
      {"HTTP://host", "Поддерживаются только http:// и https://"},
      {"ftp://host", "Поддерживаются только http:// и https://"},
      {"host/path?next=http://x", "Поддерживаются только http:// и https://"},
      {" see https://host", "Поддерживаются только http:// и https://"},
  };
  for (const Case& c : cases) {
    auto got = normalise_server_url(c.typed);
    // One column serves both outcomes, since neither error text could pass for one of the URLs.
    EXPECT_EQ(got ? *got : got.error(), c.result) << c.typed;
  }
}

TEST(SetServerUrl, WritesExactlyTheUrlThenMakesItCurrent) {
  TemporaryFolder folder;
  const AppFolders folders = folders_in(folder);
  ServerUrl state("https://old.example");
  // The typed text differs from its normalised form, so the three checks below show that the
  // returned value, the state and the file all hold the normalised one.
  auto stored = set_server_url(folders, state, "  myserver:8080/ ");
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, "http://myserver:8080");
  EXPECT_EQ(state.current(), "http://myserver:8080");
  EXPECT_EQ(file_text(folders.config_dir / "server-url"), "http://myserver:8080");  // 20 bytes, no line end

  // A second store replaces the file whole and leaves no temporary file beside it.
  ASSERT_TRUE(set_server_url(folders, state, "https://b"));
  EXPECT_EQ(file_text(folders.config_dir / "server-url"), "https://b");
  // The {} is a default directory iterator, which stands for the end, so this counts the folder's
  // entries.
  auto entries = std::distance(std::filesystem::directory_iterator(folders.config_dir), {});
  EXPECT_EQ(entries, 1);
}

TEST(SetServerUrl, AFailureChangesNeitherTheFileNorTheState) {
  TemporaryFolder folder;
  const AppFolders folders = folders_in(folder);
  ServerUrl state("https://old.example");
  ASSERT_TRUE(set_server_url(folders, state, "https://kept"));

  EXPECT_EQ(set_server_url(folders, state, "ftp://x").error(), "Поддерживаются только http:// и https://");
  EXPECT_EQ(set_server_url(core::unexpected(std::string("unknown path")), state, "https://x").error(), "unknown path");

  // The new file cannot take the setting's place (a folder holds it, which even root cannot
  // rename a file over): the state stays, and no temporary file is left behind.
  TemporaryFolder held;
  const AppFolders held_folders = folders_in(held);
  std::filesystem::create_directories(held_folders.config_dir / "server-url" / "inside");
  auto refused = set_server_url(held_folders, state, "https://new");
  ASSERT_FALSE(refused);
  // This is the system's text for EISDIR, which rename gives when a plain file would replace a
  // folder.
  EXPECT_EQ(refused.error(), "Is a directory");
  EXPECT_EQ(state.current(), "https://kept");
  // The one entry is the "server-url" folder made above; a second would be a leftover temporary
  // file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(held_folders.config_dir), {}), 1);

  // A configuration folder that is a file cannot be created.
  TemporaryFolder other;
  std::ofstream(other.path() / "config") << "x";
  // The path runs through "config", which is a plain file, so the attempt ends while creating the
  // folder and no setting is written.
  AppFolders blocked{other.path() / "config" / "app.quelt.client", other.path(), other.path()};
  auto blocked_result = set_server_url(blocked, state, "https://new");
  ASSERT_FALSE(blocked_result);
  EXPECT_EQ(blocked_result.error(), "Not a directory");
  EXPECT_EQ(state.current(), "https://kept");
}

TEST(InitialServerUrl, TheEnvironmentThenTheSettingFileThenTheDefault) {
  struct Case {
    const char* name;
    std::optional<std::string> variable;
    std::optional<std::string> file;
    std::string expected;
  };
  const std::string fallback(builtin_server_url());
  // The variable comes back with its spaces and its "/", while the file's text loses its white
  // space but keeps the "/". Both kinds of bad UTF-8 occur: 0xFF is not valid anywhere, and 0xC3
  // at the end lacks its continuation byte. A bad variable leads to the file, a bad file to the
  // default.
  const Case cases[] = {
      {"variable as found", " http://env/ ", "https://file", " http://env/ "},
      {"empty variable", "", "https://file", ""},
      {"variable not UTF-8", std::string("http://\xff"), "https://file", "https://file"},
      {"file trimmed", std::nullopt, "  https://file/ \r\n  ", "https://file/"},
      {"blank file", std::nullopt, " \n\t ", fallback},
      {"file not UTF-8", std::nullopt, std::string("https://\xc3"), fallback},
      {"no file", std::nullopt, std::nullopt, fallback},
  };
  for (const Case& c : cases) {
    // Each row gets a fresh folder, so a setting file from one row cannot answer for the next.
    TemporaryFolder folder;
    const AppFolders folders = folders_in(folder);
    if (c.file) write_setting(folders, *c.file);
    FixedEnvironment environment;
    // The environment stays without variables unless the row names one, which keeps nullopt, an
    // unset variable, apart from "", one that is set but empty.
    if (c.variable) environment = FixedEnvironment({{"QUELT_SERVER_URL", *c.variable}});
    EXPECT_EQ(initial_server_url(folders, environment), c.expected) << c.name;
  }
  // Missing folders are no error at start-up: the file is skipped and the default is used.
  EXPECT_EQ(initial_server_url(core::unexpected(std::string("unknown path")), FixedEnvironment()), fallback);
  EXPECT_EQ(fallback.size(), 24u);
  EXPECT_TRUE(fallback.starts_with("https://"));
}

TEST(InitialServerUrl, CreatesTheConfigurationFolder) {
  TemporaryFolder folder;
  const AppFolders folders = folders_in(folder);
  // The returned URL is dropped because only the side effect matters: looking for a stored setting
  // creates the folder even when there is none.
  initial_server_url(folders, FixedEnvironment());
  EXPECT_TRUE(std::filesystem::is_directory(folders.config_dir));
}

}  // namespace
}  // namespace quelt::host
