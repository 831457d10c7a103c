// The pieces of quorna-analyse's JSON answers, shared by the position's
// answer and the game review's: no blanks, integers in decimal.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

inline void AppendInt(std::string& out, long value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

inline void AppendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

// Appends [item,item,...]: the n items, each written by appendItem(i).
template <typename AppendItem>
void AppendList(std::string& out, std::size_t n, AppendItem appendItem) {
  out += '[';
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) out += ',';
    appendItem(i);
  }
  out += ']';
}

// Appends "[x,y" : a cell's entry up to what the entry says of it, if anything.
inline void AppendCellStart(std::string& out, int x, int y) {
  out += '[';
  AppendInt(out, x);
  out += ',';
  AppendInt(out, y);
}

// {"error":"message"}: the answer to a line that cannot be answered.
inline std::string ErrorJson(std::string_view message) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out = "{\"error\":\"";
  for (char c : message) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      // Every byte outside printable ASCII, so that the line stays valid
      // JSON (and valid UTF-8) whatever the input held.
      out += "\\u00";
      out += Hex[byte >> 4];
      out += Hex[byte & 0xf];
    } else {
      out += c;
    }
  }
  out += "\"}";
  return out;
}
