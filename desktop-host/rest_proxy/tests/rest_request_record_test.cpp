#include <quelt/host/rest_request_record.hpp>

#include <gtest/gtest.h>

namespace quelt::host {
namespace {

core::Result<RestRequest, std::string> read(std::string_view json) {
  auto value = core::parse_json_value(json);
  if (!value) return core::unexpected("unparsable test input");
  return read_rest_request(*value);
}

TEST(RestRequestRecord, ReadsTheObjectAndTheArrayForm) {
  const RestRequest full{"POST", "/auth/login", {{"x-quelt-client", "native"}, {"a", "1"}, {"a", "2"}}, "e30="};
  EXPECT_EQ(*read(R"({"method":"POST","path":"/auth/login","headers":[["x-quelt-client","native"],["a","1"],["a","2"]],
                     "body":"e30=","handle":1,"extra":[]})"),
            full);
  EXPECT_EQ(*read(R"(["POST","/auth/login",[["x-quelt-client","native"],["a","1"],["a","2"]],"e30="])"), full);

  const RestRequest bodiless{"GET", "/x", {}, std::nullopt};
  EXPECT_EQ(*read(R"({"method":"GET","path":"/x","headers":[]})"), bodiless);
  EXPECT_EQ(*read(R"({"method":"GET","path":"/x","headers":[],"body":null})"), bodiless);
  EXPECT_EQ(*read(R"(["GET","/x",[],null])"), bodiless);
  EXPECT_EQ(read(R"({"method":"GET","path":"/x","headers":[],"body":""})")->body, "");
}

TEST(RestRequestRecord, RefusesWithTheReadersReasons) {
  struct Case {
    std::string json;
    std::string reason;
  };
  const Case cases[] = {
      {"{}", "missing field `method`"},
      {R"({"path":"/x"})", "missing field `method`"},
      {R"({"method":"GET","headers":[]})", "missing field `path`"},
      {R"({"method":"GET","path":"/x"})", "missing field `headers`"},
      {R"("GET /x")", "invalid type: string \"GET /x\", expected struct RestRequest"},
      {"null", "invalid type: null, expected struct RestRequest"},
      {R"(["GET","/x",[]])", "invalid length 3, expected struct RestRequest with 4 elements"},
      {R"(["GET","/x",[],null,1])", "invalid length 5, expected fewer elements in array"},
      {R"({"method":1,"path":"/x","headers":[]})", "invalid type: integer `1`, expected a string"},
      {R"({"method":"GET","path":null,"headers":[]})", "invalid type: null, expected a string"},
      {R"({"method":"GET","path":"/x","headers":{}})", "invalid type: map, expected a sequence"},
      {R"({"method":"GET","path":"/x","headers":[["a"]]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"method":"GET","path":"/x","headers":[["a","b","c"]]})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"method":"GET","path":"/x","headers":["a"]})", "invalid type: string \"a\", expected a tuple of size 2"},
      {R"({"method":"GET","path":"/x","headers":[["a",2]]})", "invalid type: integer `2`, expected a string"},
      {R"({"method":"GET","path":"/x","headers":[],"body":5})", "invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    auto request = read(c.json);
    ASSERT_FALSE(request) << c.json;
    EXPECT_EQ(request.error(), c.reason) << c.json;
  }
}

TEST(RestRequestRecord, WritesTheReply) {
  std::string json;
  write_rest_reply(json, RestReply{404, {{"set-cookie", "a=1"}, {"x-q", "\"q\""}}, "bm8="});
  EXPECT_EQ(json, R"({"status":404,"headers":[["set-cookie","a=1"],["x-q","\"q\""]],"body":"bm8="})");
  json.clear();
  write_rest_reply(json, RestReply{204, {}, ""});
  EXPECT_EQ(json, R"({"status":204,"headers":[],"body":""})");
}

}  // namespace
}  // namespace quelt::host
