#pragma once
// The inspector run as a program: what it prints on standard output and its exit code.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace chunkscope {

struct Outcome {
  std::string out;
  int exit_code = -1;
};

// A path in single quotes for the shell. Appended in place: GCC 12 warns falsely (-Wrestrict) on
// a literal + std::string temporary.
inline std::string Quoted(const std::filesystem::path& path) {
  std::string quoted = "'";
  quoted.append(path.string()).append("'");
  return quoted;
}

// Runs the inspector with the given arguments (already quoted) in `dir`, or where the tests run
// when `dir` is empty; standard output only.
inline Outcome RunInspector(const std::string& arguments, const std::filesystem::path& dir = {}) {
  std::string command = dir.empty() ? std::string() : "cd " + Quoted(dir) + " && ";
  command.append("'" CHUNKSCOPE_BINARY "' ").append(arguments);
  Outcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, n);
  const int status = ::pclose(pipe);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace chunkscope
