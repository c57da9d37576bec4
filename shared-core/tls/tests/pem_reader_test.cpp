#include <quelt/tls/pem_reader.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelt::core {
namespace {

// "hello" and "hi!" in base64, as section bodies.
constexpr std::string_view cert_a = "-----BEGIN CERTIFICATE-----\naGVsbG8=\n-----END CERTIFICATE-----\n";
constexpr std::string_view key_b = "-----BEGIN PRIVATE KEY-----\r\naGkh\r\n-----END PRIVATE KEY-----\r\n";

struct Case {
  std::string name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> sections;  // label, contents
  bool malformed_at_end;                                      // the last read fails
};

std::string case_name(const ::testing::TestParamInfo<Case>& param_info) { return param_info.param.name; }

class PemReaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(PemReaderTest, ReadsSectionsInOrder) {
  const Case& c = GetParam();
  PemReader reader(c.text);
  for (const auto& [label, contents] : c.sections) {
    auto section = reader.next();
    ASSERT_TRUE(section && *section);
    EXPECT_EQ((*section)->label, label);
    EXPECT_EQ((*section)->contents, contents);
  }
  auto last = reader.next();
  if (c.malformed_at_end) {
    EXPECT_FALSE(last.has_value());
  } else {
    ASSERT_TRUE(last.has_value());
    EXPECT_FALSE(last->has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PemReaderTest,
    ::testing::Values(
        Case{"empty", "", {}, false}, Case{"text_only", "no sections here\n", {}, false},
        Case{"one", std::string(cert_a), {{"CERTIFICATE", "hello"}}, false},
        Case{"crlf_and_text_between",
             "intro\n" + std::string(cert_a) + "between\n" + std::string(key_b),
             {{"CERTIFICATE", "hello"}, {"PRIVATE KEY", "hi!"}},
             false},
        Case{"no_final_line_end", "-----BEGIN X-----\naGkh\n-----END X-----", {{"X", "hi!"}}, false},
        Case{"begin_without_end", "-----BEGIN CERTIFICATE-----\naGkh\n", {}, true},
        Case{"other_end_label", "-----BEGIN CERTIFICATE-----\naGkh\n-----END KEY-----\n", {}, true},
        Case{"not_base64", "-----BEGIN CERTIFICATE-----\naG*h\n-----END CERTIFICATE-----\n", {}, true},
        Case{"missing_padding", "-----BEGIN CERTIFICATE-----\naGVsbG8\n-----END CERTIFICATE-----\n", {}, true},
        Case{"data_after_padding", "-----BEGIN CERTIFICATE-----\naGVsbG8=aGkh\n-----END CERTIFICATE-----\n", {}, true},
        Case{"good_then_damaged",
             std::string(cert_a) + "-----BEGIN CERTIFICATE-----\n!!\n-----END CERTIFICATE-----\n",
             {{"CERTIFICATE", "hello"}},
             true}),
    case_name);

}  // namespace
}  // namespace quelt::core
