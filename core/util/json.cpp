/*
 * Reads JSON text into ordered values and writes them back, with one nesting limit for both
 * directions. The library's parser sends events to a builder that places values in their parents;
 * an event that returns false stops the parse, and the message recorded there becomes the
 * exception. The writers measure the depth before they call dump, which recurses.
 */
#include "core/util/json.h"

#include <limits>
#include <set>
#include <vector>

#include "core/util/text.h"

namespace sorvia {
namespace {

// Builds an ordered_json from SAX events. Both readers stop at the depth limit before the
// value grows deeper; the strict one also refuses what the library's own DOM parser would
// accept silently: repeated keys and integers beyond int64.
class Builder : public nlohmann::json_sax<Json> {
 public:
  explicit Builder(bool strict) : strict_(strict) {}

  Json result;
  std::string error;
  bool tooDeep = false;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(static_cast<std::int64_t>(v))); }
  bool number_unsigned(number_unsigned_t v) override {
    if (!strict_) return put(Json(v));
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return stop("integer out of range");
    }
    // Stored as signed, so that 5 and -5 have the same number type after a strict read.
    return put(Json(static_cast<std::int64_t>(v)));
  }
  bool number_float(number_float_t v, const string_t& text) override {
    // The library reports an integer too large for 64 bits as floating point, and only its text
    // still shows how it was written: 1e3 passes, 18446744073709551616 does not.
    if (strict_ && text.find_first_of(".eE") == string_t::npos) return stop("integer out of range");
    return put(Json(v));
  }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override { return stop("binary values are not JSON"); }

  bool start_object(std::size_t) override {
    if (!put(Json::object())) return false;
    // Each open object has its own key set, so the same key may appear again at another level;
    // end_object drops the set together with the stack entry.
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& k) override {
    if (strict_ && !keys_.back().insert(k).second) return stop("duplicate key \"" + k + "\"");
    pendingKey_ = k;
    return true;
  }
  bool end_object() override {
    keys_.pop_back();
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return put(Json::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    (void)position;
    error = ex.what();
    return false;
  }

 private:
  bool stop(std::string message) {
    error = std::move(message);
    return false;
  }

  // Places a value in its parent; containers are pushed so their children land inside.
  bool put(Json v) {
    bool container = v.is_object() || v.is_array();
    // The stack holds the containers still open. With 512 open, another array or object is
    // refused, while a scalar still fits.
    if (container && stack_.size() >= kMaxJsonDepth) {
      tooDeep = true;
      return stop("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    Json* slot;
    if (stack_.empty()) {
      result = std::move(v);
      slot = &result;
    } else if (stack_.back()->is_array()) {
      stack_.back()->push_back(std::move(v));
      // Growing the array may move earlier siblings, but those are already closed, so no pointer
      // on the stack refers to them.
      slot = &stack_.back()->back();
    } else {
      // A repeated key finds its existing member: a lenient read of {"a":1,"b":2,"a":3} keeps "a"
      // first, with the value 3.
      slot = &(*stack_.back())[pendingKey_];
      *slot = std::move(v);
    }
    if (container) stack_.push_back(slot);
    return true;
  }

  bool strict_;
  std::vector<Json*> stack_;
  std::vector<std::set<std::string>> keys_;
  // Needed only until the next value is placed, so keys of nested objects may overwrite it.
  std::string pendingKey_;
};

Json parse(std::string_view bytes, bool strict) {
  // The library's lexer takes a NUL for the end of the input and would never look past it.
  if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
    throw JsonParseError("invalid character NUL at byte " + std::to_string(nul));
  }
  Builder builder(strict);
  // The last two arguments refuse text after the value and refuse comments.
  bool ok = Json::sax_parse(bytes.begin(), bytes.end(), &builder, Json::input_format_t::json, true, false);
  if (!ok && builder.tooDeep) throw JsonDepthError(builder.error);
  if (!ok) throw JsonParseError(builder.error.empty() ? "invalid JSON" : builder.error);
  return std::move(builder.result);
}

}  // namespace

void requireWritableDepth(const Json& value) {
  if (nestsDeeperThan(value, kMaxJsonDepth)) {
    throw std::invalid_argument("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
}

bool nestsDeeperThan(const Json& value, std::size_t limit) {
  // An explicit stack replaces recursion. The root counts as level 1, so [[1]] is deeper than
  // limit 1 but not than limit 2.
  std::vector<std::pair<const Json*, std::size_t>> pending = {{&value, 1}};
  while (!pending.empty()) {
    const auto [v, level] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    if (level > limit) return true;
    for (const Json& child : *v) {
      if (child.is_structured()) pending.emplace_back(&child, level + 1);
    }
  }
  return false;
}

std::string toCompactJson(const Json& value) {
  requireWritableDepth(value);
  // The strict handler makes dump throw on a string that is not valid UTF-8 instead of altering
  // it.
  return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}

std::string toPrettyJson(const Json& value, bool finalLineFeed) {
  requireWritableDepth(value);
  std::string out = value.dump(2, ' ', false, Json::error_handler_t::strict);
  if (finalLineFeed) out += '\n';
  return out;
}

Json parseJsonStrict(std::string_view bytes) {
  // Checked here because the library would skip the mark silently.
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    throw JsonParseError("byte-order mark not allowed");
  }
  if (!isValidUtf8(bytes)) throw JsonParseError("invalid UTF-8");
  return parse(bytes, true);
}

Json parseJsonLenient(std::string_view bytes) { return parse(bytes, false); }

const Json* findMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace sorvia
