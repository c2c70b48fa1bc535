/*
 * Compares the canonical writer's output with exact expected text, so a change in key order,
 * spacing or escaping shows up as a failed string comparison. Refusals go through errorOf, which
 * turns the thrown std::invalid_argument into its message. The last test ties the digest and byte
 * forms to the same text.
 */
#include "core/util/canonical_json.h"

#include <gtest/gtest.h>

#include "core/util/hash.h"
#include "tests/support/nested_json.h"

namespace sorvia {
namespace {

// An accepted value gives "", which matches none of the expected messages, so a missing refusal
// fails the comparison. Other exception types pass through and fail the test.
std::string errorOf(const Json& v) {
  try {
    canonicalJson(v);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(CanonicalJson, WritesEveryKindOfValue) {
  struct Case {
    const char* name;
    Json value;
    std::string text;
  };
  const Case cases[] = {
      {"empty map", Json::object(), "{}"},
      {"empty list", Json::array(), "[]"},
      {"empty string", "", "\"\""},
      {"literals", Json::array({nullptr, true, false}), "[null,true,false]"},
      {"integers", Json::array({0, -12, INT64_MAX}), "[0,-12,9223372036854775807]"},
      {"prefix sorts first", Json::parse(R"({"b":1,"a":2,"aa":3})"), R"({"a":2,"aa":3,"b":1})"},
      {"short escapes", "\b\t\n\f\r\"\\", R"("\b\t\n\f\r\"\\")"},
      {"other controls", std::string("\x01\x0b\x1f", 3), R"("\u0001\u000b\u001f")"},
      {"slash and DEL raw", "/\x7f", "\"/\x7f\""},
      {"non-ASCII raw", "\xC3\xA9", "\"\xC3\xA9\""},
      {"supplementary raw", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"nested order", Json::parse(R"([{"y":[3,{"b":1,"a":2}],"x":0}])"), R"([{"x":0,"y":[3,{"a":2,"b":1}]}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonicalJson(c.value), c.text) << c.name;
}

// Sorting by UTF-16 code units would put U+10000 (D800 DC00) and U+1F600 (D83D DE00) before
// U+E000. Code point order, which is also UTF-8 byte order, puts them last.
TEST(CanonicalJson, KeysInCodePointOrderNotCodeUnitOrder) {
  Json v = Json::object();
  v["\xF0\x9F\x98\x80"] = 1;  // U+1F600
  v["\xEF\xBC\x81"] = 2;      // U+FF01
  v["\xEE\x80\x80"] = 3;      // U+E000
  v["\xF0\x90\x80\x80"] = 4;  // U+10000
  EXPECT_EQ(canonicalJson(v), "{\"\xEE\x80\x80\":3,\"\xEF\xBC\x81\":2,\"\xF0\x90\x80\x80\":4,\"\xF0\x9F\x98\x80\":1}");
}

TEST(CanonicalJson, RefusesFloatsAndLoneSurrogates) {
  // 2.0 is refused although its value is whole: the stored type decides.
  EXPECT_EQ(errorOf(Json(2.0)), "not allowed in canonical JSON: double");
  EXPECT_EQ(errorOf(Json::array({1, 0.5})), "not allowed in canonical JSON: double");
  EXPECT_EQ(errorOf(Json(std::string("a\xED\xA0\x80"))), "lone surrogate in string");  // high at the end
  EXPECT_EQ(errorOf(Json(std::string("\xED\xB0\x80"))), "lone surrogate in string");   // low alone
  // Keys are checked as well as values.
  Json key = Json::object();
  key[std::string("\xED\xA0\x80")] = 1;
  EXPECT_EQ(errorOf(key), "lone surrogate in string");
}

TEST(CanonicalJson, RefusesValuesNestedBeyondTheLimit) {
  EXPECT_EQ(errorOf(test::nestedArrays(100000)), "JSON nested deeper than 512 levels");
}

TEST(CanonicalJson, DigestsAndBytes) {
  EXPECT_EQ(canonicalSha256(Json::object()), sha256Hex("{}"));
  auto bytes = canonicalBytes(Json("\xC3\xA9"));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'"', 0xC3, 0xA9, '"'}));
}

}  // namespace
}  // namespace sorvia
