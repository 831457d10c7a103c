// The pieces of quorna-analyse's JSON answers, shared by the position's
// answer and the game review's: no blanks, integers in decimal.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>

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
