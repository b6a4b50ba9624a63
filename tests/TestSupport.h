// Shared helpers for the tests: where the built content and the OpenArena corpus are.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// build/bin: the program, the tools and the generated content folder.
inline std::string BinDir() { return KEZ_BIN_DIR; }

// The unpacked OpenArena content, or "" when it is not there (tests then skip).
inline std::string CorpusDir() {
  std::string dir;
  if (const char* env = std::getenv("KEZ_OPENARENA_DIR")) dir = env;
  else dir = KEZ_CORPUS_DIR;
  return std::filesystem::is_directory(dir + "/maps") ? dir : std::string();
}

}  // namespace testsupport
