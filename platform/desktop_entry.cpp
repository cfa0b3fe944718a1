/*
 * Turns argument lists into the text of an autostart entry and back, through two layers of quoting
 * that are undone in reverse order. Writing goes from QuoteExec to FormatDesktopEntry, which
 * applies EscapeString; reading goes from ParseDesktopEntry, which applies UnescapeString, to
 * UnquoteExec. SplitCommandLine and JoinCommandLine handle the Windows-style spelling of the same
 * lists. The functions share no state, and those that return an optional leave it empty on input
 * they refuse, with no partial result.
 */
#include "platform/desktop_entry.h"

#include <cstdint>

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<uint8_t>(text[i]);
    // The lead byte sets how many bytes follow, the first payload bits and the smallest code that
    // needs this length. E2 82 AC gives extra 2 and code 2, then 0x82, then 0x20AC, which is not
    // below 0x800 and so passes.
    size_t extra = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, code = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, code = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, code = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // A character needs extra + 1 bytes from i on; text cut off inside one is refused before the
    // loop reads past the end.
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

bool HasBadControl(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<uint8_t>(c);
    // Tab, newline and return pass because EscapeString has a spelling for them. The unsigned copy
    // keeps bytes from 0x80 up, which belong to longer UTF-8 characters, from counting as below
    // 0x20.
    if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F) return true;
  }
  return false;
}

// Field codes that expand to nothing for a launch without files or URLs (and the deprecated ones).
bool IsEmptyFieldCode(std::string_view arg) {
  return arg.size() == 2 && arg[0] == '%' && std::string_view("fFuUdDnNvm").find(arg[1]) != std::string_view::npos;
}

// Undoes "%%"; any other '%' is a field code inside an argument, which has no value here.
std::optional<std::string> UndoPercent(std::string_view arg) {
  std::string out;
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] != '%') {
      out += arg[i];
    } else if (i + 1 < arg.size() && arg[i + 1] == '%') {
      out += '%';
      // Steps over the second '%' so that it cannot start another pair: "%%f" gives "%f".
      ++i;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// A return is dropped only at the end, where a CRLF file leaves one once the text is cut at the
// newline.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    // A quote only toggles the state and may open inside an argument: a"b c"d is the single
    // argument ab cd, and "" is an empty one.
    for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
      if (line[i] == '"') {
        quoted = !quoted;
      } else {
        arg += line[i];
      }
    }
    if (quoted) return std::nullopt;
    args.push_back(std::move(arg));
  }
  if (args.empty()) return std::nullopt;
  return args;
}

std::optional<std::string> JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const auto& arg : arguments) {
    if (arg.find('"') != std::string::npos) return std::nullopt;
    if (!line.empty()) line += ' ';
    line += '"' + arg + '"';
  }
  return line;
}

std::optional<std::string> QuoteExec(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  std::string exec;
  for (const auto& arg : arguments) {
    if (!IsUtf8(arg) || HasBadControl(arg)) return std::nullopt;
    if (!exec.empty()) exec += ' ';
    exec += '"';
    for (char c : arg) {
      // EscapeString later doubles the backslashes written here, so one backslash in an argument
      // becomes four in the file. A '%' is doubled instead, as UnquoteExec refuses a backslash
      // before it.
      if (c == '"' || c == '`' || c == '$' || c == '\\') {
        exec += '\\';
        exec += c;
      } else if (c == '%') {
        exec += "%%";
      } else {
        exec += c;
      }
    }
    exec += '"';
  }
  return exec;
}

std::optional<std::vector<std::string>> UnquoteExec(std::string_view exec) {
  std::vector<std::string> args;
  size_t i = 0;
  while (true) {
    while (i < exec.size() && exec[i] == ' ') ++i;
    if (i == exec.size()) break;
    std::string arg;
    bool quoted = false;
    if (exec[i] == '"') {
      quoted = true;
      for (++i;; ++i) {
        if (i == exec.size()) return std::nullopt;  // unbalanced
        if (exec[i] == '"') break;
        if (exec[i] == '\\') {
          // Only the four characters that QuoteExec escapes may follow a backslash. The step after
          // this check moves on to the escaped character, so an escaped quote is copied and does
          // not end the argument.
          if (i + 1 == exec.size() || std::string_view("\"`$\\").find(exec[i + 1]) == std::string_view::npos) {
            return std::nullopt;
          }
          ++i;
        }
        arg += exec[i];
      }
      ++i;
      if (i < exec.size() && exec[i] != ' ') return std::nullopt;  // quote glued to more text
    } else {
      for (; i < exec.size() && exec[i] != ' '; ++i) {
        if (exec[i] == '"' || exec[i] == '\\') return std::nullopt;
        arg += exec[i];
      }
    }
    // Has to come before UndoPercent, which refuses a lone "%f". A quoted "%f" is not dropped
    // here, so it makes the whole line fail.
    if (!quoted && IsEmptyFieldCode(arg)) continue;
    auto plain = UndoPercent(arg);
    if (!plain) return std::nullopt;
    args.push_back(std::move(*plain));
  }
  if (args.empty()) return std::nullopt;
  return args;
}

std::string EscapeString(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    switch (value[i]) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // A leading blank needs its own escape because ParseDesktopEntry trims the value before
      // unescaping it.
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += value[i];
    }
  }
  return out;
}

std::optional<std::string> UnescapeString(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 's': out += ' '; break;
      default: return std::nullopt;
    }
  }
  return out;
}

std::string FormatDesktopEntry(std::string_view name, std::string_view exec) {
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += EscapeString(name);
  text += "\nExec=";
  text += EscapeString(exec);
  text += '\n';
  return text;
}

std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text) {
  DesktopEntry entry;
  bool in_entry_group = false;
  bool have_exec = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // On a last line without a newline, end + 1 would wrap to 0, remove nothing and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_entry_group = line == "[Desktop Entry]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!in_entry_group || equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    // The first Exec line counts and later ones are not even unescaped, while for Hidden the last
    // line wins.
    if (key == "Exec" && !have_exec) {
      auto exec = UnescapeString(value);
      if (!exec) return std::nullopt;
      entry.exec = std::move(*exec);
      have_exec = true;
    } else if (key == "Hidden") {
      entry.hidden = value == "true";
    }
  }
  if (!have_exec) return std::nullopt;
  return entry;
}

}  // namespace platform
