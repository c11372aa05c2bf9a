// The manual's converter, and the manual it makes: what the page shows is what the text says.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "kwmanual/manual.h"

namespace {

TEST(ManualConverter, TurnsEachKindOfBlockIntoItsHtml) {
  struct Case {
    const char* markdown;
    const char* html;
  } cases[] = {
      {"## A hero's turn", "<h2 id=\"a-heros-turn\">A hero's turn</h2>\n"},
      {"### Doors, keys: and *more*",
       "<h3 id=\"doors-keys-and-more\">Doors, keys: and "
       "<em>more</em></h3>\n"},
      {"one line\nand the next\n\nanother", "<p>one line and the next</p>\n<p>another</p>\n"},
      {"- first\n  runs on\n- second", "<ul>\n<li>first runs on</li>\n<li>second</li>\n</ul>\n"},
      {"1. one\n   more\n2. two", "<ol>\n<li>one more</li>\n<li>two</li>\n</ol>\n"},
      {"| Key | Does |\n|---|---|\n| `a|b` | **go** |",
       "<table>\n<tr><th>Key</th><th>Does</th></tr>\n<tr><td><code>a|b</code></td><td>"
       "<strong>go</strong></td></tr>\n</table>\n"},
      {"```\nPower***|  4  | <1>\n```", "<pre><code>Power***|  4  | &lt;1&gt;\n</code></pre>\n"},
      {"`**not bold**` and [the menus](#the-menus) & <b>",
       "<p><code>**not bold**</code> and <a href=\"#the-menus\">the menus</a> &amp; "
       "&lt;b&gt;</p>\n"},
      {"a line\n- a list right after it",
       "<p>a line</p>\n<ul>\n<li>a list right after "
       "it</li>\n</ul>\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kwmanual::MarkdownToHtml(c.markdown), c.html) << c.markdown;
  }
}

// The shipped manual: every link inside it reaches a heading, no two headings share an id,
// and no markup is left over as text.
TEST(ManualConverter, TheManualsLinksAllArriveAndNoMarkupShows) {
  std::ifstream in(std::string(KW_DOCS) + "/manual.md", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  std::string page = kwmanual::ManualPage(text);
  EXPECT_NE(page.find("<title>Kryptwalk: the player's manual</title>"), std::string::npos);

  std::set<std::string> ids;
  std::regex id("id=\"([^\"]+)\"");
  for (auto m = std::sregex_iterator(page.begin(), page.end(), id); m != std::sregex_iterator();
       ++m) {
    EXPECT_TRUE(ids.insert((*m)[1]).second) << "two headings have the id " << (*m)[1];
  }
  std::regex link("href=\"#([^\"]+)\"");
  int links = 0;
  for (auto m = std::sregex_iterator(page.begin(), page.end(), link); m != std::sregex_iterator();
       ++m, ++links) {
    EXPECT_TRUE(ids.count((*m)[1])) << "no heading for the link #" << (*m)[1];
  }
  EXPECT_GT(links, 10);

  // Outside code, a backtick or a pair of stars in the page is markup the converter missed.
  std::string prose = std::regex_replace(page, std::regex("<code>[^<]*</code>"), "");
  prose = std::regex_replace(prose, std::regex("<pre>[\\s\\S]*?</pre>"), "");
  EXPECT_EQ(prose.find('`'), std::string::npos);
  EXPECT_EQ(prose.find("**"), std::string::npos);
}

}  // namespace
