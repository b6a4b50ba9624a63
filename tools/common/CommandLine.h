// The command-line rules every tool keeps: -h or --help prints the usage on standard output and
// succeeds; a command line the tool cannot use (an unknown option, a missing or extra argument)
// is refused with the reason and the usage on standard error, exit status 2, before anything is
// written.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace toolcli {

// True when any argument asks for the usage.
inline bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") return true;
  }
  return false;
}

// An argument the tool would read as an option: a dash and more ("-" alone is a file name).
inline bool LooksLikeOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

inline int Help(const char* usage) {
  std::fputs(usage, stdout);
  return 0;
}

inline int Refuse(const char* tool, const std::string& why, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s", tool, why.c_str(), usage);
  return 2;
}

}  // namespace toolcli
