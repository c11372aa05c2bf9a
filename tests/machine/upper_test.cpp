#include "machine/upper.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// DOS names are capitalised in ASCII alone: the bytes of another alphabet's letters (UTF-8's
// or Latin-1's) pass as they are, whatever the host's locale would make of them.
TEST(UpperTest, OnlyAsciiLettersBecomeCapitals) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"quests\\01tutor.qst", "QUESTS\\01TUTOR.QST"},   {"az@[`{AZ09", "AZ@[`{AZ09"},
      {"caf\xc3\xa9.bmp", "CAF\xc3\xa9.BMP"},           {"\xe9t\xe9", "\xe9T\xe9"},
      {std::string("a\0b", 3), std::string("A\0B", 3)}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(machine::Upper(c.in), c.out) << c.in;
}

}  // namespace
