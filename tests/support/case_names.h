// Readable names for the cases of parameterised suites, in place of gtest's case numbers and
// its dumps of a case's bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// The words of a case's description as one test name: letters and digits are kept, every run
// of anything else becomes one underscore, none at either end: "walk down stops at 0" is
// walk_down_stops_at_0.
inline std::string CaseName(std::string_view text) {
  std::string name;
  bool gap = false;
  for (char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!kept) {
      gap = !name.empty();
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  return name.empty() ? "unnamed" : name;
}

// The name generator of a suite whose cases carry their description in `what`.
struct NamedByWhat {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return CaseName(info.param.what);
  }
};
