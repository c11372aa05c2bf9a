// DOS names know no case: they are compared and kept in capitals, ASCII's alone (the C
// library's toupper in the C locale, which the program never leaves; other bytes stay).
#pragma once

#include <string>

namespace machine {

inline std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return s;
}

}  // namespace machine
