#pragma once
// A small JSON reader for test fixtures: the update server's request records and
// similar machine-written documents. Not for untrusted input of any size.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvtest {

class JsonValue {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  JsonValue() = default;
  static JsonValue Parse(const std::string& text);  // throws std::runtime_error

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool AsBool() const;
  double AsNumber() const;
  int64_t AsInt() const;
  const std::string& AsString() const;
  const std::vector<JsonValue>& AsArray() const;
  const std::map<std::string, JsonValue>& AsObject() const;

  // Object member, or a null value when absent (or when this is no object).
  const JsonValue& operator[](const std::string& key) const;
  bool Has(const std::string& key) const;
  // Convenience readers with a fallback for absent or null members.
  std::string GetString(const std::string& key, const std::string& fallback = "") const;
  int64_t GetInt(const std::string& key, int64_t fallback = 0) const;

  // Quotes text as a JSON string literal.
  static std::string Quote(const std::string& text);

 private:
  friend class JsonParser;
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<JsonValue> array_;
  std::map<std::string, JsonValue> object_;
};

}  // namespace qvtest
