// Reads values out of the replay harness's state dump.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

// Every number of the value under key (nested arrays flattened), in order.
inline std::vector<long> DumpNumbers(const std::string& dump, const std::string& key) {
  std::vector<long> out;
  size_t at = dump.find("\"" + key + "\": ");
  if (at == std::string::npos) return out;
  at += key.size() + 4;
  int depth = 0;
  for (size_t i = at; i < dump.size(); ++i) {
    char c = dump[i];
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (--depth == 0) break;
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      char* end;
      out.push_back(std::strtol(dump.c_str() + i, &end, 10));
      i = size_t(end - dump.c_str()) - 1;
      if (depth == 0) break;
    } else if (depth == 0 && c != ' ') {
      break;
    }
  }
  return out;
}

// The texts of an array of strings under key (without escapes).
inline std::vector<std::string> DumpStrings(const std::string& dump, const std::string& key) {
  std::vector<std::string> out;
  size_t at = dump.find("\"" + key + "\": [");
  if (at == std::string::npos) return out;
  size_t end = dump.find("]", at);
  for (size_t i = dump.find('"', at + key.size() + 3); i < end; i = dump.find('"', i + 1)) {
    size_t close = dump.find('"', i + 1);
    while (dump[close - 1] == '\\') close = dump.find('"', close + 1);
    out.push_back(dump.substr(i + 1, close - i - 1));
    i = close;
  }
  return out;
}
