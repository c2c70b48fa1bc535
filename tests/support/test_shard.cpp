/*
 * Turns an "index/count" text into the part of a sweep that one process runs, and throws unless
 * both sides are whole numbers in range.
 */
#include "tests/support/test_shard.h"

#include <charconv>
#include <stdexcept>

#include "platform/platform.h"

namespace sorvia::test {
namespace {

bool readNumber(std::string_view text, int& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars stops at the first character it cannot use, so the end is compared too: "2x" reads
  // 2 but is refused.
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string TestShard::describe() const {
  return "part " + std::to_string(index + 1) + " of " + std::to_string(count);
}

TestShard TestShard::parse(const std::string& value) {
  const auto slash = value.find('/');
  TestShard shard;
  // "4/4" reads as two numbers but is refused, because the highest index for 4 parts is 3.
  if (slash == std::string::npos || !readNumber(std::string_view(value).substr(0, slash), shard.index) ||
      !readNumber(std::string_view(value).substr(slash + 1), shard.count) || shard.count < 1 || shard.index < 0 ||
      shard.index >= shard.count) {
    throw std::invalid_argument("SORVIA_TEST_SHARD must be index/count with 0 <= index < count, not \"" + value + "\"");
  }
  return shard;
}

TestShard TestShard::fromEnvironment() {
  const auto value = platform::environmentVariable("SORVIA_TEST_SHARD");
  return value ? parse(*value) : TestShard{};
}

}  // namespace sorvia::test
