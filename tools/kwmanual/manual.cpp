/*
 * Turns Markdown text into a complete HTML page. The text is cut into lines, and one index walks
 * them: the first characters of a line choose the kind of block, and that block's branch moves the
 * index past the lines it uses. Text inside a block is split at code spans, then searched for
 * emphasis and links, and escaped where it is written out. Lines and table cells are views into
 * the caller's text, so that text must outlive them.
 */
#include "kwmanual/manual.h"

#include <cctype>
#include <vector>

namespace kwmanual {
namespace {

// Works character by character on the input, so an ampersand it has just written is not escaped
// again. Double quotes are replaced too because the result also goes into href and id attributes.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Emphasis and links in text without code spans; the text is escaped on the way.
std::string Spans(std::string_view text) {
  std::string out;
  bool strong = false, em = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // The double star must be tested before the single one, or "**" would be read as two single
    // stars.
    if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      out += strong ? "</strong>" : "<strong>";
      strong = !strong;
      ++i;
    } else if (c == '*' && (em || (i + 1 < text.size() && text[i + 1] != ' '))) {
      // With no emphasis open, a star counts only if something other than a space follows, so "2 *
      // 3" keeps its star. Once open, the next single star closes it.
      out += em ? "</em>" : "<em>";
      em = !em;
    } else if (c == '[') {
      // Without both "](" and a later ")" the bracket is plain text. In "[a](b)" close is 2 and
      // end is 5, which gives the label "a" and the target "b".
      size_t close = text.find("](", i);
      size_t end = close == std::string_view::npos ? close : text.find(')', close);
      if (end == std::string_view::npos) {
        out += '[';
        continue;
      }
      out += "<a href=\"" + Escape(text.substr(close + 2, end - close - 2)) + "\">" +
             Spans(text.substr(i + 1, close - i - 1)) + "</a>";
      i = end;
    } else {
      out += Escape(std::string_view(&text[i], 1));
    }
  }
  // Tags left open are closed here, the inner one first for "**a *b", which becomes <strong>a
  // <em>b</em></strong>.
  if (em) out += "</em>";
  if (strong) out += "</strong>";
  return out;
}

// A line's text: code spans kept as they stand, the rest through Spans.
std::string Inline(std::string_view text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t open = text.find('`', at);
    // A missing opening mark makes close npos as well, so one test covers both cases; a lone
    // backtick goes through Spans as ordinary text.
    size_t close = open == std::string_view::npos ? open : text.find('`', open + 1);
    if (close == std::string_view::npos) {
      out += Spans(text.substr(at));
      break;
    }
    // Each piece is handed to Spans separately, so emphasis cannot reach across a code span.
    out += Spans(text.substr(at, open - at));
    out += "<code>" + Escape(text.substr(open + 1, close - open - 1)) + "</code>";
    at = close + 1;
  }
  return out;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  // The test is <= so that text after the last newline, even when empty, still counts as a line:
  // "a\n" gives "a" and "". Setting at to end + 1 then ends the loop.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::vector<std::string_view> Cells(std::string_view row) {
  row = Trim(row);
  // The outer bars are dropped first, so "| a | b |" gives two cells and no empty ones at the
  // edges.
  if (!row.empty() && row.front() == '|') row.remove_prefix(1);
  if (!row.empty() && row.back() == '|') row.remove_suffix(1);
  // A bar inside a code span belongs to the code.
  std::vector<std::string_view> cells;
  size_t start = 0;
  bool code = false;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '`') code = !code;
    if (row[i] == '|' && !code) {
      cells.push_back(Trim(row.substr(start, i - start)));
      start = i + 1;
    }
  }
  cells.push_back(Trim(row.substr(start)));
  return cells;
}

// The item's text after "- " or "12. ", and how far its continuation lines are indented;
// 0 when the line starts no item of that kind.
size_t ItemStart(std::string_view line, bool ordered) {
  if (!ordered) return line.starts_with("- ") ? 2 : 0;
  size_t digits = 0;
  while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) {
    ++digits;
  }
  return digits > 0 && line.substr(digits).starts_with(". ") ? digits + 2 : 0;
}

// Tells a paragraph where to stop. Its tests must match the block branches of MarkdownToHtml, or a
// new kind of block would be swallowed by the paragraph above it.
bool StartsBlock(std::string_view line) {
  return line.starts_with("#") || line.starts_with("```") || line.starts_with("|") ||
         ItemStart(line, false) || ItemStart(line, true);
}

}  // namespace

// Letters are lowered, spaces and hyphens become hyphens, and other ASCII characters are dropped:
// "Keys & Mouse" gives "keys--mouse". Links within the page must use this form.
std::string HeadingId(std::string_view heading) {
  std::string id;
  for (char c : heading) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      id += char(std::tolower(u));
    } else if (c == ' ' || c == '-') {
      id += '-';
    } else if (u >= 0x80) {
      id += c;  // letters beyond ASCII stay, as written
    }
  }
  return id;
}

std::string MarkdownToHtml(std::string_view markdown) {
  std::vector<std::string_view> lines = Lines(markdown);
  std::string out;
  size_t i = 0;
  while (i < lines.size()) {
    std::string_view line = lines[i];
    if (Trim(line).empty()) {
      ++i;
    } else if (line.starts_with("```")) {
      out += "<pre><code>";
      // Fenced lines are only escaped, so stars and brackets stay as written. A fence that is
      // never closed runs to the end of the text.
      for (++i; i < lines.size() && !lines[i].starts_with("```"); ++i) {
        out += Escape(lines[i]) + "\n";
      }
      out += "</code></pre>\n";
      ++i;
    } else if (line.starts_with("#")) {
      // The count of leading marks is the level, capped at 6. A line of marks alone has no such
      // position, so it keeps them as its text and becomes an h6.
      size_t level = line.find_first_not_of('#');
      std::string_view text = Trim(line.substr(level == std::string_view::npos ? 0 : level));
      std::string tag = "h" + std::to_string(std::min<size_t>(level, 6));
      out += "<" + tag + " id=\"" + Escape(HeadingId(text)) + "\">" + Inline(text) + "</" + tag +
             ">\n";
      ++i;
    } else if (line.starts_with("|")) {
      // A header row, a separator row of dashes, then the body's rows.
      out += "<table>\n";
      bool head = i + 1 < lines.size() && lines[i + 1].find("---") != std::string_view::npos &&
                  lines[i + 1].starts_with("|");
      bool first = true;
      for (; i < lines.size() && lines[i].starts_with("|"); ++i) {
        // Only a table with a header skips rows made up solely of bars, dashes, colons and spaces.
        if (head && !first && lines[i].find_first_not_of("|-: ") == std::string_view::npos) {
          continue;
        }
        const char* cell = head && first ? "th" : "td";
        out += "<tr>";
        for (std::string_view c : Cells(lines[i])) {
          out += std::string("<") + cell + ">" + Inline(c) + "</" + cell + ">";
        }
        out += "</tr>\n";
        first = false;
      }
      out += "</table>\n";
    } else if (ItemStart(line, false) || ItemStart(line, true)) {
      // The first item fixes the kind of list; an item of the other kind ends it and starts a new
      // list on the next pass.
      bool ordered = ItemStart(line, true) != 0;
      out += ordered ? "<ol>\n" : "<ul>\n";
      while (i < lines.size() && ItemStart(lines[i], ordered)) {
        size_t indent = ItemStart(lines[i], ordered);
        std::string text(lines[i].substr(indent));
        // Continuation lines must be indented at least as far as the item's text: 2 spaces after
        // "- ", 4 after "12. ". A blank line ends the item.
        for (++i; i < lines.size() && !Trim(lines[i]).empty() &&
                  lines[i].find_first_not_of(' ') >= indent;
             ++i) {
          text += " " + std::string(Trim(lines[i]));
        }
        out += "<li>" + Inline(text) + "</li>\n";
      }
      out += ordered ? "</ol>\n" : "</ul>\n";
    } else {
      std::string text(Trim(line));
      // The first line is taken without a test, so the index moves on even when nothing can be
      // joined to it.
      for (++i; i < lines.size() && !Trim(lines[i]).empty() && !StartsBlock(lines[i]); ++i) {
        text += " " + std::string(Trim(lines[i]));
      }
      out += "<p>" + Inline(text) + "</p>\n";
    }
  }
  return out;
}

// The title is the first line starting with "# ", or the default if there is none. It is escaped
// but not formatted, since a title element holds plain text.
std::string ManualPage(std::string_view markdown) {
  std::string title = "Kryptwalk";
  for (std::string_view line : Lines(markdown)) {
    if (line.starts_with("# ")) {
      title = std::string(Trim(line.substr(2)));
      break;
    }
  }
  return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         Escape(title) +
         "</title>\n<style>\n"
         "  body { margin: 0 auto; max-width: 46em; padding: 1em 1.5em 3em; background: #f3ead6;\n"
         "         color: #2a2118; font: 16px/1.5 Georgia, 'DejaVu Serif', serif; }\n"
         "  h1, h2, h3 { color: #5a2d12; line-height: 1.2; }\n"
         "  h2 { margin-top: 2em; border-bottom: 1px solid #c9b48a; padding-bottom: 0.2em; }\n"
         "  a { color: #7a3b0c; }\n"
         "  code, pre { font-family: 'DejaVu Sans Mono', monospace; font-size: 0.9em; }\n"
         "  code { background: #e8dcc0; padding: 0 0.2em; border-radius: 2px; }\n"
         "  pre { background: #2b2620; color: #e9dcc0; padding: 0.8em 1em; overflow-x: auto;\n"
         "        border-radius: 3px; }\n"
         "  pre code { background: none; padding: 0; font-size: 1em; }\n"
         "  table { border-collapse: collapse; margin: 1em 0; }\n"
         "  th, td { border: 1px solid #c9b48a; padding: 0.25em 0.6em; text-align: left;\n"
         "           vertical-align: top; }\n"
         "  th { background: #e3d4b2; }\n"
         "</style>\n</head>\n<body>\n" +
         MarkdownToHtml(markdown) + "</body>\n</html>\n";
}

}  // namespace kwmanual
