// Shared helpers for the tests: where the built content and the OpenArena corpus are.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// build/bin: the program, the tools and the generated content folder.
inline std::string BinDir() { return KEZ_BIN_DIR; }

// The unpacked OpenArena content, or "" when it is not there (tests then skip).
inline std::string CorpusDir() {
  std::string dir;
  if (const char* env = std::getenv("KEZ_OPENARENA_DIR"))
    dir = env;
  else
    dir = KEZ_CORPUS_DIR;
  return std::filesystem::is_directory(dir + "/maps") ? dir : std::string();
}

// The level files of the unpacked corpus (maps/*.bsp names), or none when it is not there.
inline std::vector<std::string> CorpusLevelFiles() {
  const std::string dir = CorpusDir();
  if (dir.empty()) return {};
  std::vector<std::string> levels;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/maps"))
    if (entry.path().extension() == ".bsp") levels.push_back(entry.path().filename().string());
  std::sort(levels.begin(), levels.end());
  return levels;
}

// A test name from a level file name: "oa_dm1.bsp" gives "oa_dm1", other characters become "_".
inline std::string LevelTestName(const std::string& file) {
  std::string name = file.substr(0, file.rfind('.'));
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Runs a shell command; its exit status (-1 when it did not exit normally) and its standard output.
struct CommandRun {
  int status = -1;
  std::string output;
};
inline CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace testsupport
