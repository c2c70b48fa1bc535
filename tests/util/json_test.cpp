/*
 * Checks the two JSON readers and the compact and pretty writers. The strict reader refuses input
 * that is ambiguous or cannot be kept exactly, such as duplicate keys and integers outside int64,
 * while the lenient one takes both. Both readers and both writers share one nesting limit, tested
 * at the limit, just above it and at a depth of 100000, where unbounded recursion could exhaust
 * the stack.
 */
#include "core/util/json.h"

#include <gtest/gtest.h>

#include "tests/support/nested_json.h"

namespace sorvia {
namespace {

TEST(JsonWriters, CompactAndPrettyKeepInsertionOrder) {
  Json v = Json::object();
  v["schema_version"] = 1;
  v["b"] = "\xC3\xA9/\x01";
  v["a"] = Json::array({1, nullptr, true});
  v["empty"] = Json::object();
  EXPECT_EQ(toCompactJson(v), "{\"schema_version\":1,\"b\":\"\xC3\xA9/\\u0001\",\"a\":[1,null,true],\"empty\":{}}");
  // The flag decides the final newline: with false the text ends at the closing brace.
  EXPECT_EQ(toPrettyJson(v, false),
            "{\n  \"schema_version\": 1,\n  \"b\": \"\xC3\xA9/\\u0001\",\n  \"a\": [\n    1,\n    null,\n    true\n  ],\n"
            "  \"empty\": {}\n}");
  EXPECT_EQ(toPrettyJson(v, true).back(), '\n');
}

TEST(StrictJson, KeepsMemberOrderAndTellsIntegersFromFloats) {
  // 2.0 and 1e2 are whole numbers but stay floats, because the spelling decides the type. The two
  // long integers are the exact ends of int64.
  Json v = parseJsonStrict(R"({"z":1,"a":2.0,"m":-9223372036854775808,"big":9223372036854775807,"e":1e2})");
  std::vector<std::string> keys;
  for (const auto& [k, _] : v.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m", "big", "e"}));
  EXPECT_TRUE(v["z"].is_number_integer());
  EXPECT_TRUE(v["a"].is_number_float());
  EXPECT_TRUE(v["e"].is_number_float());
  EXPECT_EQ(v["m"].get<std::int64_t>(), INT64_MIN);
  EXPECT_EQ(v["big"].get<std::int64_t>(), INT64_MAX);
  // The two escapes form one surrogate pair and must come out as a single four-byte character,
  // U+1F600.
  EXPECT_EQ(parseJsonStrict("\"\\ud83d\\ude00\"").get<std::string>(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(parseJsonStrict("[ {\"a\": {\"a\": 1}} ]")[0]["a"]["a"], 1);
}

TEST(StrictJson, RefusesWhatAReceivedDocumentMustNotHold) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The nested duplicate has another key between the two, so comparing neighbouring keys only
  // would miss it.
  const Case cases[] = {
      {"duplicate key", R"({"a":1,"a":2})"},
      {"nested duplicate key", R"({"x":{"a":1,"b":2,"a":3}})"},
      {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"invalid UTF-8 in string", "\"\xC3\x28\""},
      {"encoded surrogate", "\"\xED\xA0\x80\""},
      {"lone high surrogate escape", R"("\ud800")"},
      {"lone low surrogate escape", R"("\udc00x")"},
      {"integer above int64", "9223372036854775808"},
      {"integer below int64", "-9223372036854775809"},
      {"trailing garbage", "{} x"},
      {"two values", "{}{}"},
      {"trailing comma", "[1,]"},
      {"comment", "{} // no"},
      {"empty", ""},
      {"single quotes", "{'a':1}"},
  };
  for (const auto& c : cases) EXPECT_THROW(parseJsonStrict(c.bytes), JsonParseError) << c.name;
}

// Keys must be unique within one object only. A check that kept one set of keys for the whole
// document, or did not separate a parent from its child, would refuse these.
TEST(StrictJson, SameKeyInSiblingObjectsIsFine) {
  EXPECT_NO_THROW(parseJsonStrict(R"([{"a":1},{"a":2}])"));
  EXPECT_NO_THROW(parseJsonStrict(R"({"a":{"a":1},"b":{"a":2}})"));
}

TEST(StrictJson, DeepNestingDoesNotExhaustTheStack) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  EXPECT_THROW(parseJsonStrict(deep), JsonParseError);
}

// The innermost {} counts as a level, so the loop adds depth - 1 wrappers: depth 3 gives
// {"k":{"k":{}}}. The depth must be at least 1, since depth - 1 is unsigned.
std::string nestedObjects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 1; i < depth; ++i) text += "{\"k\":";
  return text + "{}" + std::string(depth - 1, '}');
}

using Reader = Json (*)(std::string_view);

TEST(JsonReaders, HoldTheDepthLimitAndSeeTheWholeInput) {
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
  };
  const std::string deep = test::nestedArraysText(100000);
  // The strings with a NUL carry an explicit length, because building them from the literal alone
  // would stop at the NUL and hide what follows. A reader that stops there too would accept "123"
  // and never see the garbage.
  const Case cases[] = {
      {"arrays at the limit", test::nestedArraysText(kMaxJsonDepth), true},
      {"objects at the limit", nestedObjects(kMaxJsonDepth), true},
      {"arrays one deeper", test::nestedArraysText(kMaxJsonDepth + 1), false},
      {"objects one deeper", nestedObjects(kMaxJsonDepth + 1), false},
      // A deep member followed by another: the member before is no longer copied deep.
      {"deep member, then another", "{\"a\":" + deep + ",\"b\":1}", false},
      {"deep element, then another", "[" + deep + ",1]", false},
      {"NUL after a number", std::string("123\0garbage", 11), false},
      {"NUL between two objects", std::string("{\"a\":1}\0{\"a\":2}", 15), false},
      {"NUL alone", std::string(1, '\0'), false},
      {"NUL after white space", std::string("[1] \0", 5), false},
      {"NUL inside a string", std::string("\"a\0b\"", 5), false},
  };
  // Both readers must give the same verdict on each row, so leniency does not extend to depth or
  // NUL bytes.
  for (Reader read : {&parseJsonStrict, &parseJsonLenient}) {
    for (const Case& c : cases) {
      if (c.accepted) {
        EXPECT_NO_THROW(read(c.bytes)) << c.name;
      } else {
        EXPECT_THROW(read(c.bytes), JsonParseError) << c.name;
      }
    }
  }
}

TEST(JsonWriters, RefuseValuesNestedBeyondTheLimit) {
  EXPECT_EQ(toCompactJson(test::nestedArrays(kMaxJsonDepth)), test::nestedArraysText(kMaxJsonDepth));
  const Json deep = test::nestedArrays(100000);
  EXPECT_TRUE(nestsDeeperThan(deep, kMaxJsonDepth));
  // A scalar has no nesting, so it does not exceed even a limit of 0.
  EXPECT_FALSE(nestsDeeperThan(Json(1), 0));
  EXPECT_THROW(toCompactJson(deep), std::invalid_argument);
  EXPECT_THROW(toPrettyJson(deep, true), std::invalid_argument);
  Json wrapped = Json::object();
  // The array alone is just within the limit; the surrounding object adds the one level that
  // breaks it. Depth is therefore counted across objects and arrays together.
  wrapped["a"] = test::nestedArrays(kMaxJsonDepth);
  EXPECT_THROW(toCompactJson(wrapped), std::invalid_argument);
}

TEST(LenientJson, ReadsAsTheLibraryDoes) {
  // The repeated "a" keeps its first position but takes the last value, 3. The value of "big" is
  // 2^64 - 1, which the strict reader refuses as above int64 and which is held here as unsigned.
  const Json v = parseJsonLenient(R"({"a":1,"b":2,"a":3,"big":18446744073709551615})");
  std::vector<std::string> keys;
  for (const auto& [k, _] : v.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "big"}));
  EXPECT_EQ(v["a"], 3);
  EXPECT_TRUE(v["big"].is_number_unsigned());
  // 1e400 is beyond the range of a double, and is an error here rather than infinity.
  EXPECT_THROW(parseJsonLenient("[1e400]"), JsonParseError);
  EXPECT_THROW(parseJsonLenient("{} x"), JsonParseError);
}

}  // namespace
}  // namespace sorvia
