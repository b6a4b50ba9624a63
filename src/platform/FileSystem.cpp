// File-system layer: separator and case folding over POSIX file access.
#include "platform/FileSystem.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/ContentSearch.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// Compares after tolower on each byte, cast to unsigned char so bytes above 127 stay in tolower's
// defined range; strings of different lengths never match.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A case-insensitive order for std::sort: names that differ only in case compare equal, so their
// order after sorting is unspecified.
bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// Empty components are dropped, so "/a//b/" gives {"a", "b"} and callers track a leading "/"
// themselves; looping while start <= size also takes the text after the last "/".
std::vector<std::string> SplitComponents(std::string_view normalized) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= normalized.size()) {
    std::size_t end = normalized.find('/', start);
    if (end == std::string_view::npos) end = normalized.size();
    if (end > start) parts.emplace_back(normalized.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The error_code overload turns an unreadable path into false instead of an exception.
bool Exists(const std::string& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

// "a\b//c/" becomes "a/b/c/": a backslash turns into "/" before the run check, and a trailing
// separator stays.
std::string NormalizeSeparators(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

// Normalizing first makes "..\x" as unsafe as "../x"; only whole ".." components are refused, so
// "a..b" and "./x" pass.
bool IsSafeRelativeName(std::string_view name) {
  const std::string n = NormalizeSeparators(name);
  if (n.empty() || n.front() == '/') return false;
  if (n.size() >= 2 && n[1] == ':') return false;  // a drive letter
  for (const std::string& part : SplitComponents(n))
    if (part == "..") return false;
  return true;
}

std::optional<std::string> ResolvePath(std::string_view path) {
  std::string n = NormalizeSeparators(path);
  if (n.empty()) return std::nullopt;
  if (n.size() > 1 && n.back() == '/') n.pop_back();
  if (Exists(n)) return n;

  const bool absolute = n.front() == '/';
  std::string current = absolute ? "/" : "";
  for (const std::string& part : SplitComponents(n)) {
    std::string candidate = current + part;
    // The folder is listed only when the exact spelling misses, so a correctly spelled path costs
    // one existence check per component.
    if (!Exists(candidate)) {
      // Case-insensitive match among the folder's entries; the first in sorted order wins.
      std::error_code ec;
      std::vector<std::string> matches;
      // A relative path's first component is searched in the working directory; a listing error
      // leaves no matches and fails the whole lookup.
      for (fs::directory_iterator it(current.empty() ? "." : current, ec), end; !ec && it != end;
           it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualNoCase(entry, part)) matches.push_back(std::move(entry));
      }
      if (matches.empty()) return std::nullopt;
      // Sorting makes the pick repeatable: of "Wall.jpg" and "WALL.jpg", "WALL.jpg" wins because
      // "A" sorts before "a".
      std::sort(matches.begin(), matches.end());
      candidate = current + matches.front();
    }
    current = candidate + "/";
  }
  if (!current.empty() && current.size() > 1) current.pop_back();
  return current;
}

// Only name is checked; root is used as given and resolves case-insensitively like the rest of the
// joined path.
std::optional<std::string> ResolveBelow(std::string_view root, std::string_view name) {
  if (!IsSafeRelativeName(name)) return std::nullopt;
  std::string joined(root);
  joined += '/';
  joined += name;
  return ResolvePath(joined);
}

bool FileExists(std::string_view path) {
  // Archive entry names are answered from the mounted archive without touching the disk; on disk a
  // directory gives false.
  if (detail::IsArchiveEntryName(path)) return true;
  auto p = ResolvePath(path);
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

bool DirectoryExists(std::string_view path) {
  auto p = ResolvePath(path);
  std::error_code ec;
  return p && fs::is_directory(*p, ec);
}

std::optional<std::uint64_t> FileSize(std::string_view path) {
  if (detail::IsArchiveEntryName(path)) return detail::ArchiveEntrySize(path);
  auto p = ResolvePath(path);
  if (!p) return std::nullopt;
  std::error_code ec;
  auto size = fs::file_size(*p, ec);
  if (ec) return std::nullopt;
  return size;
}

std::optional<Bytes> ReadWholeFile(std::string_view path) {
  if (detail::IsArchiveEntryName(path)) return detail::ReadArchiveEntry(path);
  auto p = ResolvePath(path);
  if (!p) return std::nullopt;
  std::ifstream in(*p, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  in.seekg(0, std::ios::beg);
  // A zero-length file gives an empty vector, not an empty optional; a failed tellg (-1) gives the
  // empty optional.
  Bytes data(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) return std::nullopt;
  return data;
}

std::optional<Bytes> ReadFileRange(std::string_view path, std::uint64_t offset, std::size_t size) {
  if (detail::IsArchiveEntryName(path)) {
    auto whole = detail::ReadArchiveEntry(path);
    // The whole entry is unpacked even for a small range. Subtracting avoids overflow of offset +
    // size: for 10 bytes, offset 8 with size 2 passes, size 3 is refused, and offset 10 with size
    // 0 gives no bytes.
    if (!whole || offset > whole->size() || size > whole->size() - offset) return std::nullopt;
    return Bytes(whole->begin() + static_cast<std::ptrdiff_t>(offset),
                 whole->begin() + static_cast<std::ptrdiff_t>(offset + size));
  }
  auto p = ResolvePath(path);
  if (!p) return std::nullopt;
  std::ifstream in(*p, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff fileSize = in.tellg();
  if (fileSize < 0 || offset > static_cast<std::uint64_t>(fileSize) ||
      size > static_cast<std::uint64_t>(fileSize) - offset)
    return std::nullopt;
  in.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  Bytes data(size);
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size)))
    return std::nullopt;
  return data;
}

// "?" matches one character and "*" any run, none included. "*.bsp" on "a.bsp": "*" records starM
// 0, "." misses "a", so backtracking lets "*" take "a" and ".bsp" then matches.
bool MatchesMask(std::string_view name, std::string_view mask) {
  // Iterative wildcard match with backtracking to the last "*".
  std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || same(mask[m], name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Trailing stars match the empty rest, so "abc" matches "abc**".
  return m == mask.size();
}

// Entries count when they are regular files after following symlinks; an iteration error stops the
// listing with what was collected so far.
std::vector<std::string> ListFiles(std::string_view dir, std::string_view mask) {
  std::vector<std::string> names;
  auto p = ResolvePath(dir);
  if (!p) return names;
  std::error_code ec;
  for (fs::directory_iterator it(*p, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    std::string entry = it->path().filename().string();
    if (MatchesMask(entry, mask)) names.push_back(std::move(entry));
  }
  std::sort(names.begin(), names.end(), LessNoCase);
  return names;
}

std::string ExecutablePath() {
  std::error_code ec;
  // Reads the Linux link /proc/self/exe; empty when it cannot be read.
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ExecutableDir() {
  std::string exe = ExecutablePath();
  auto slash = exe.find_last_of('/');
  // An empty executable path gives "."; "/game" gives "/"; "/opt/x/bin/game" gives "/opt/x/bin".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return exe.substr(0, slash);
}

namespace {

// "$HOME/x" and "/x" as user-dirs.dirs writes them; anything else is no folder.
std::string ExpandUserDir(std::string value, const std::string& home) {
  // The quoted value "$HOME/Pictures" loses its quotes, then the five-character "$HOME" is
  // replaced by home, giving home + "/Pictures".
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  if (value.rfind("$HOME", 0) == 0) return home.empty() ? std::string() : home + value.substr(5);
  // Without a home folder a $HOME value gives nothing; other values count only when absolute.
  return !value.empty() && value.front() == '/' ? value : std::string();
}

}  // namespace

std::optional<std::string> EnvironmentValue(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

std::string PicturesFolder() {
  const char* home = std::getenv("HOME");
  const std::string homeDir = home ? home : "";
  std::string folder;
  // A variable that expands to nothing, such as a relative path, falls through to the config file;
  // an empty XDG_CONFIG_HOME counts as unset.
  if (const char* env = std::getenv("XDG_PICTURES_DIR")) folder = ExpandUserDir(env, homeDir);
  if (folder.empty() && !homeDir.empty()) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string dirs =
        (config && *config ? std::string(config) : homeDir + "/.config") + "/user-dirs.dirs";
    if (const auto bytes = ReadWholeFile(dirs)) {
      std::string line;
      // Running one past the end feeds a final "\n", so a last line without a newline is still
      // read; a later XDG_PICTURES_DIR line overrides an earlier one.
      for (std::size_t i = 0; i <= bytes->size(); ++i) {
        const char c = i < bytes->size() ? static_cast<char>((*bytes)[i]) : '\n';
        if (c != '\n') {
          line += c;
          continue;
        }
        // 17 is the length of "XDG_PICTURES_DIR="; the key must start the line, so indented lines
        // never match.
        if (line.rfind("XDG_PICTURES_DIR=", 0) == 0) folder = ExpandUserDir(line.substr(17), homeDir);
        line.clear();
      }
    }
  }
  // A home folder is no pictures folder: the user has switched the pictures folder off.
  if (folder.empty() || folder == homeDir || folder == homeDir + "/" || !DirectoryExists(folder)) return {};
  return folder;
}

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct, so concurrent calls share no static result.
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  return text;
}

std::string FileNameOf(std::string_view path) {
  // "a\b/c.bsp" gives "c.bsp"; a path ending in a separator gives "".
  auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace platform
