// The player's manual as a web page: docs/manual.md turned into one HTML file, which the
// package installs and the web page shows. The converter takes the plain Markdown the manual
// is written in: headings (#, ##, ###), paragraphs, lists (- and 1.) whose items may run on
// over indented lines, tables with a separator line, fenced code, and inside text `code`,
// **strong**, *emphasis* and [links](target).
#pragma once

#include <string>
#include <string_view>

namespace kwmanual {

// The body's HTML of a Markdown text.
std::string MarkdownToHtml(std::string_view markdown);

// The id a heading's anchor gets: lower case, spaces as hyphens, other punctuation left out
// ("A hero's turn" gives "a-heros-turn"), as links to headings are written.
std::string HeadingId(std::string_view heading);

// A whole page: the converted text under the title of its first heading, with its style.
std::string ManualPage(std::string_view markdown);

}  // namespace kwmanual
