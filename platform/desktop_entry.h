#pragma once
// The autostart entry that holds one log-on value: a small Desktop Entry file whose Exec line
// carries a command line. Written by the Desktop Entry rules: each argument double-
// quoted with '"', '`', '$' and '\' escaped inside the quotes, literal '%' doubled, and the
// whole value escaped once more as a string ('\' as "\\", tab, newline and return as \t \n \r).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A Windows-style command line: arguments separated by blanks, a double-quoted stretch
// keeps its blanks (no escapes inside). Empty on an unbalanced quote or no argument.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line);
// Each argument double-quoted, separated by one blank. Empty when an argument holds a '"'.
std::optional<std::string> JoinCommandLine(const std::vector<std::string>& arguments);

// The Exec value (before string escaping) for the arguments. Empty when an argument is not
// UTF-8 or holds a control character other than tab, newline and return.
std::optional<std::string> QuoteExec(const std::vector<std::string>& arguments);
// The arguments of an Exec value (after string unescaping). Stand-alone field codes
// (%f, %U, ...) expand to nothing, as they do for a launch without files. Empty on an
// unbalanced quote, a bad escape, an embedded field code or no argument.
std::optional<std::vector<std::string>> UnquoteExec(std::string_view exec);

std::string EscapeString(std::string_view value);
std::optional<std::string> UnescapeString(std::string_view value);

struct DesktopEntry {
  std::string exec;     // after string unescaping
  bool hidden = false;  // Hidden=true: the entry counts as deleted
};

// The complete file text of an application entry named `name` with the given Exec value.
std::string FormatDesktopEntry(std::string_view name, std::string_view exec);
// Reads the [Desktop Entry] group; empty when it has no Exec key or a value fails to unescape.
std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text);

}  // namespace platform
