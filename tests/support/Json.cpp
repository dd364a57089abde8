/*
 * Turns JSON text into a tree of JsonValue nodes by recursive descent over one shared read
 * position, and turns strings back into JSON literals. Parse runs a JsonParser over the text: each
 * Value call fills one node and calls itself for members and elements, and a syntax error throws
 * with the offset reached. The finished tree is read in two ways: the As accessors throw on the
 * wrong kind, while operator[], Has, GetString and GetInt answer it with null, false or the
 * fallback.
 */
#include "tests/support/Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qvtest {

namespace {
// Returned by reference for a member that is not found, so it has to outlive the call. Lookups can
// be chained through it: doc["a"]["b"] is null when "a" is absent.
const JsonValue kNull;

[[noreturn]] void Fail(const std::string& what, size_t at) {
  throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at));
}

// Each branch puts the length mark in the first byte and six bits in each later one. 0x20AC takes
// the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

// Holds a reference to the text, which must outlive the parser; Parse meets this by finishing
// within one expression.
class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : s_(text) {}

  // Only white space may follow the value: "1 2" fails at offset 2.
  JsonValue Document() {
    JsonValue v = Value(0);
    SkipSpace();
    if (pos_ != s_.size()) Fail("trailing characters", pos_);
    return v;
  }

 private:
  // Bounds Value's recursion, so that deep nesting ends in an exception rather than an exhausted
  // stack. The outermost value has depth 0; depth 200 is still read, 201 throws.
  static constexpr int kMaxDepth = 200;

  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }
  // Skips white space but leaves the character itself unread. Reaching the end throws, so callers
  // need no end check of their own.
  char Peek() {
    SkipSpace();
    if (pos_ >= s_.size()) Fail("unexpected end", pos_);
    return s_[pos_];
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected '") + c + "'", pos_);
    ++pos_;
  }
  // Moves on only after a full match, so a failed try leaves the position for the next one.
  bool Literal(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (s_.compare(pos_, n, word) != 0) return false;
    pos_ += n;
    return true;
  }

  JsonValue Value(int depth) {
    if (depth > kMaxDepth) Fail("nesting too deep", pos_);
    JsonValue v;
    char c = Peek();
    if (c == '{') {
      ++pos_;
      v.kind_ = JsonValue::Kind::Object;
      if (Peek() == '}') { ++pos_; return v; }
      for (;;) {
        if (Peek() != '"') Fail("expected a member name", pos_);
        std::string key = String();
        Expect(':');
        // A repeated member name overwrites the earlier value: the last one wins.
        v.object_[key] = Value(depth + 1);
        if (Peek() == ',') { ++pos_; continue; }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      ++pos_;
      v.kind_ = JsonValue::Kind::Array;
      if (Peek() == ']') { ++pos_; return v; }
      for (;;) {
        v.array_.push_back(Value(depth + 1));
        if (Peek() == ',') { ++pos_; continue; }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind_ = JsonValue::Kind::String;
      v.string_ = String();
      return v;
    }
    if (Literal("true")) { v.kind_ = JsonValue::Kind::Bool; v.bool_ = true; return v; }
    if (Literal("false")) { v.kind_ = JsonValue::Kind::Bool; return v; }
    // A new JsonValue is already null, just as its bool_ is already false in the case above.
    if (Literal("null")) return v;
    // What is left is tried as a number. strtod reports where it stopped, which gives the length
    // consumed; no progress at all means that no value starts here.
    const char* begin = s_.c_str() + pos_;
    char* end = nullptr;
    double d = std::strtod(begin, &end);
    if (end == begin) Fail("unexpected character", pos_);
    pos_ += static_cast<size_t>(end - begin);
    v.kind_ = JsonValue::Kind::Number;
    v.number_ = d;
    return v;
  }

  // Reads exactly four hex digits, each shifting the earlier ones up by four bits: "20ac" becomes
  // 0x20AC. The length check up front keeps the loop inside the text.
  uint32_t Hex4() {
    if (pos_ + 4 > s_.size()) Fail("short \\u escape", pos_);
    uint32_t cp = 0;
    for (int i = 0; i < 4; ++i) {
      char h = s_[pos_++];
      cp <<= 4;
      if (h >= '0' && h <= '9') cp |= static_cast<uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') cp |= static_cast<uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') cp |= static_cast<uint32_t>(h - 'A' + 10);
      else Fail("bad \\u escape", pos_);
    }
    return cp;
  }

  // Past the opening quote the text is read directly, not through Peek, which would drop the
  // spaces inside the string.
  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      if (pos_ >= s_.size()) Fail("unterminated string", pos_);
      char c = s_[pos_++];
      if (c == '"') return out;
      if (c != '\\') { out += c; continue; }
      if (pos_ >= s_.size()) Fail("unterminated escape", pos_);
      char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = Hex4();
          // Characters above 0xFFFF are written as two escapes, each carrying ten bits. D83D then
          // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, added as one four-byte character.
          if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(pos_, 2, "\\u") == 0) {
            pos_ += 2;
            uint32_t low = Hex4();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default: Fail("bad escape", pos_);
      }
    }
  }

  const std::string& s_;
  size_t pos_ = 0;
};

JsonValue JsonValue::Parse(const std::string& text) { return JsonParser(text).Document(); }

bool JsonValue::AsBool() const {
  if (kind_ != Kind::Bool) throw std::runtime_error("JSON: not a boolean");
  return bool_;
}
double JsonValue::AsNumber() const {
  if (kind_ != Kind::Number) throw std::runtime_error("JSON: not a number");
  return number_;
}
// Rounds to the nearest integer, halves away from zero: 2.5 gives 3.
int64_t JsonValue::AsInt() const { return static_cast<int64_t>(std::llround(AsNumber())); }
const std::string& JsonValue::AsString() const {
  if (kind_ != Kind::String) throw std::runtime_error("JSON: not a string");
  return string_;
}
const std::vector<JsonValue>& JsonValue::AsArray() const {
  if (kind_ != Kind::Array) throw std::runtime_error("JSON: not an array");
  return array_;
}
const std::map<std::string, JsonValue>& JsonValue::AsObject() const {
  if (kind_ != Kind::Object) throw std::runtime_error("JSON: not an object");
  return object_;
}
// Never inserts or throws; the reference is valid as long as this value lives unchanged.
const JsonValue& JsonValue::operator[](const std::string& key) const {
  if (kind_ != Kind::Object) return kNull;
  auto it = object_.find(key);
  return it == object_.end() ? kNull : it->second;
}
bool JsonValue::Has(const std::string& key) const {
  return kind_ == Kind::Object && object_.count(key) != 0;
}
// A member of another kind also gives the fallback, not just an absent or null one.
std::string JsonValue::GetString(const std::string& key, const std::string& fallback) const {
  const JsonValue& v = (*this)[key];
  return v.kind_ == Kind::String ? v.string_ : fallback;
}
int64_t JsonValue::GetInt(const std::string& key, int64_t fallback) const {
  const JsonValue& v = (*this)[key];
  return v.kind_ == Kind::Number ? v.AsInt() : fallback;
}

std::string JsonValue::Quote(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up are not taken for control characters below; they pass
  // through unchanged and UTF-8 text survives.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace qvtest
