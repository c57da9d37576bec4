// The lenient reading of the stored JSON columns, below the rows (sqlite_rows_test.cpp).

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include <quelt/records/attachment.hpp>
#include <quelt/records/forward_origin.hpp>
#include <quelt/records/reply_preview.hpp>
#include "../src/message_columns.hpp"

namespace quelt::core::sqlite {
namespace {

// What the store makes of a column's content: NULL, or text that does not read, gives the
// record's absence; the error is dropped.
struct ColumnCase {
  // nullopt stands for SQL NULL, which is a different case from an empty text.
  std::optional<std::string_view> text;
  bool reads = false;
};

// The whole text must be one JSON object with its message_id. White space after it is accepted,
// but the stray x turns an otherwise good preview into none.
TEST(MessageColumns, ReplyPreviewFallsBackToNone) {
  const std::vector<ColumnCase> cases = {
      {std::nullopt},
      {R"(null)"},
      {R"({})"},
      {R"({"message_id":"m"} x)"},
      {R"("m")"},
      {""},
      {R"({"message_id":"m"})", true},
      {"{\"message_id\":\"m\"}\n ", true},
  };
  for (const ColumnCase& c : cases) {
    // Names the case in a failure message, with a marker for NULL, which has no text to show.
    SCOPED_TRACE(c.text.value_or("<NULL>"));
    auto preview = json_column_or_none<ReplyPreview>(c.text);
    EXPECT_EQ(preview.has_value(), c.reads);
    if (preview) {
      EXPECT_EQ(preview->message_id, "m");
    }
  }
}

// created_at may be left out, but if present it must be a readable time: "yesterday" or the number
// 5 loses the whole origin, not just that field. A missing author_name does the same.
TEST(MessageColumns, ForwardOriginFallsBackToNone) {
  const std::vector<ColumnCase> cases = {
      {std::nullopt},
      {R"(null)"},
      {R"({"author_id":"u"})"},
      {R"({"author_id":"u","author_name":"A","created_at":"yesterday"})"},
      {R"({"author_id":"u","author_name":"A","created_at":5})"},
      {R"({"author_id":"u","author_name":"A"},)"},
      {R"({"author_id":"u","author_name":"A"})", true},
      {R"({"author_id":"u","author_name":"A","created_at":"2024-01-05T10:00:00Z"}  )", true},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.text.value_or("<NULL>"));
    auto origin = json_column_or_none<ForwardOrigin>(c.text);
    EXPECT_EQ(origin.has_value(), c.reads);
    if (origin) {
      EXPECT_EQ(origin->author_name, "A");
    }
  }
}

// An attachment is stored as an array of values by position, so the object with named fields does
// not read. One bad entry drops the list: the good "a1" is lost along with the {} beside it.
TEST(MessageColumns, AttachmentsFallBackToNone) {
  constexpr std::string_view one = R"([["a1","photo","ready","f","image/png",1]])";
  const std::vector<ColumnCase> cases = {
      {std::nullopt},
      {R"(null)"},
      {R"({"id":"a1","kind":"photo","status":"ready","filename":"f","mime":"image/png","size":1})"},
      {R"([["a1","photo","ready","f","image/png",1],{}])"},
      {R"([["a1","photo","ready","f","image/png",1]]])"},
      {one, true},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.text.value_or("<NULL>"));
    const std::optional<std::vector<Attachment>> attachments = json_column_or_none<std::vector<Attachment>>(c.text);
    EXPECT_EQ(attachments.has_value(), c.reads);
    if (attachments) {
      EXPECT_EQ(attachments->size(), 1u);
    }
  }
  // An empty array reads as a list that is present with no entries, which is distinct from the
  // nullopt of a failed read.
  EXPECT_EQ(json_column_or_none<std::vector<Attachment>>("[]"), std::vector<Attachment>{});
}

}  // namespace
}  // namespace quelt::core::sqlite
