// The argument reader: each type's accepted values and the reason of each refusal.

#include <gtest/gtest.h>

#include <quelt/host/ipc_args.hpp>

namespace quelt::host {
namespace {

TEST(IpcArgs, EachTypeTakesItsJsonFormOnly) {
  // One object holds the edge cases: both 64-bit extremes, the first integer past the signed
  // maximum, a whole number written with an exponent, digits in a string, and a key given twice
  // with different types.
  const IpcArgs args("cmd", R"({"s":"x","t":true,"i":-9223372036854775808,"u":18446744073709551615,
    "big":9223372036854775808,"f":1.5,"e":1e2,"z":0,"n":null,"a":[],"o":{},"d":"12","dup":1,"dup":"2"})");
  EXPECT_EQ(*args.text("s"), "x");
  // The first "dup" is the number 1, so text would refuse it if the first value were kept.
  EXPECT_EQ(*args.text("dup"), "2");  // a repeated key keeps its last value
  EXPECT_EQ(*args.flag("t"), true);
  EXPECT_EQ(*args.signed_integer("i"), INT64_MIN);
  // Zero reads as a signed integer too, although it has no minus sign.
  EXPECT_EQ(*args.signed_integer("z"), 0);
  EXPECT_EQ(*args.unsigned_integer("u"), UINT64_MAX);

  // One row of the table below. The readers return different types, so each is wrapped to give
  // IpcResult<bool>; the wrappers capture nothing, which lets them convert to this plain function
  // pointer.
  struct Refusal {
    IpcResult<bool> (*read)(const IpcArgs&, std::string_view);
    std::string_view key;
    std::string_view reason;
  };
  const auto text = [](const IpcArgs& a, std::string_view k) -> IpcResult<bool> {
    auto r = a.text(k);
    // Success is reduced to true, since only the error text matters to the table.
    return r ? IpcResult<bool>(true) : core::unexpected(r.error());
  };
  const auto flag = [](const IpcArgs& a, std::string_view k) -> IpcResult<bool> { return a.flag(k); };
  const auto i64 = [](const IpcArgs& a, std::string_view k) -> IpcResult<bool> {
    auto r = a.signed_integer(k);
    return r ? IpcResult<bool>(true) : core::unexpected(r.error());
  };
  const auto u64 = [](const IpcArgs& a, std::string_view k) -> IpcResult<bool> {
    auto r = a.unsigned_integer(k);
    return r ? IpcResult<bool>(true) : core::unexpected(r.error());
  };
  // "Invalid value" rows hold an integer outside the range, "invalid type" rows another kind of
  // JSON value; "big" is one above the signed maximum.
  const Refusal refusals[] = {
      {text, "missing", "missing field `missing`"},
      {text, "n", "invalid type: null, expected a string"},
      {text, "z", "invalid type: integer `0`, expected a string"},
      {text, "a", "invalid type: sequence, expected a string"},
      {flag, "s", "invalid type: string \"x\", expected a boolean"},
      {flag, "z", "invalid type: integer `0`, expected a boolean"},
      {i64, "big", "invalid value: integer `9223372036854775808`, expected i64"},
      {i64, "f", "invalid type: floating point `1.5`, expected i64"},
      {i64, "e", "invalid type: floating point `100.0`, expected i64"},
      {i64, "d", "invalid type: string \"12\", expected i64"},
      {u64, "i", "invalid value: integer `-9223372036854775808`, expected u64"},
      {u64, "o", "invalid type: map, expected u64"},
  };
  for (const Refusal& r : refusals) {
    auto got = r.read(args, r.key);
    // Must stop the test here, because error() is read next and exists only on a failure.
    ASSERT_FALSE(got) << r.key;
    EXPECT_EQ(got.error(), "invalid args `" + std::string(r.key) + "` for command `cmd`: " + std::string(r.reason));
  }
}

TEST(IpcArgs, ArgumentsThatAreNoObject) {
  EXPECT_EQ(IpcArgs("cmd", "[1]").text("k").error(),
            "invalid args `k` for command `cmd`: invalid type: sequence, expected a map");
  // Construction accepts the broken text; the parser's reason, with its position, appears on the
  // first read.
  EXPECT_EQ(IpcArgs("cmd", "{").text("k").error(),
            "invalid args `k` for command `cmd`: EOF while parsing an object at line 1 column 1");
}

}  // namespace
}  // namespace quelt::host
