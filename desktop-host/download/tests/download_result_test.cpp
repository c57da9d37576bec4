/*
 * Pins the exact JSON text written for a DownloadResult, then checks that parsing such text gives
 * the same field values back.
 */
#include <quelt/host/download_result.hpp>
#include <quelt/json/json_value.hpp>

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace quelt::host {
namespace {

TEST(DownloadResult, WritesAllThreeKeys) {
  // An absent optional is written as null and an empty string as "", so a reader can tell the two
  // apart; the keys and their order stay fixed.
  const std::vector<std::pair<DownloadResult, std::string_view>> cases = {
      {{true, std::nullopt, std::nullopt}, R"({"saved":true,"staged_path":null,"target_uri":null})"},
      {{false, std::nullopt, std::nullopt}, R"({"saved":false,"staged_path":null,"target_uri":null})"},
      {{false, "/tmp/q/a.bin", "content://x/\"y\""},
       R"({"saved":false,"staged_path":"/tmp/q/a.bin","target_uri":"content://x/\"y\""})"},
      {{false, "C:\\Users\\a\\f.txt", ""}, R"({"saved":false,"staged_path":"C:\\Users\\a\\f.txt","target_uri":""})"},
  };
  for (const auto& [result, text] : cases) {
    EXPECT_EQ(download_result_to_json(result), text);
  }
}

TEST(DownloadResult, WrittenTextsReadBack) {
  // JSON allows no raw control characters inside a string, so the byte 0x01 and the newline
  // survive the parse only if the writer escapes them.
  const DownloadResult result{false, "C:\\Загрузки\\\x01.bin", "file:///a\nb"};
  auto value = core::parse_json_value(download_result_to_json(result));
  ASSERT_TRUE(value) << value.error().text();
  ASSERT_TRUE(value->find("staged_path") && value->find("staged_path")->as_string());
  EXPECT_EQ(*value->find("staged_path")->as_string(), *result.staged_path);
  EXPECT_EQ(*value->find("target_uri")->as_string(), *result.target_uri);
  EXPECT_EQ(*value->find("saved")->as_bool(), false);
}

}  // namespace
}  // namespace quelt::host
