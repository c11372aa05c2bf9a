// Length-limited text: every stored text of the game has a fixed maximum length, and a
// longer value is cut when it is stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

template <size_t N>
struct PString {
  static_assert(N <= 255, "texts hold at most 255 characters");
  std::string text;

  PString() = default;
  PString(std::string_view s) : text(s.substr(0, N)) {}  // NOLINT: cut on store
  PString(const char* s) : PString(std::string_view(s)) {}
  PString& operator=(std::string_view s) {
    text.assign(s.substr(0, N));
    return *this;
  }
  PString& operator=(const char* s) { return *this = std::string_view(s); }
  PString& operator=(const std::string& s) { return *this = std::string_view(s); }

  operator std::string_view() const { return text; }
  const std::string& str() const { return text; }
  size_t size() const { return text.size(); }
  bool empty() const { return text.empty(); }
  char operator[](size_t i) const { return text[i]; }
  static constexpr size_t Capacity = N;
  friend bool operator==(const PString& a, std::string_view b) { return a.text == b; }
};
