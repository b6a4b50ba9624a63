// Kez_Shader_System: script line functions, script discovery and splitting, required names and
// lookups. The parser is in ShaderParser.cpp, building and texture loading in ShaderBuild.cpp.
#include "materials/Kez_Shader_System.h"

#include <algorithm>
#include <cmath>

#include "GlobalUnits/AsciiText.h"
#include "GlobalUnits/Kez_Global.h"
#include "platform/ContentSearch.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

// Owns the program's one manager; constructing it scans and splits every script file, so the whole
// content tree is read when it is created.
std::unique_ptr<TShaderManager> ShaderManager;

namespace {

// Separator between the lines of a shader body (TShaderSrc::Body).
constexpr char kCR = '\r';

using asciitext::Lower;
using asciitext::Trim;

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Drops every occurrence of drop, not only the first. It strips the "{" from header lines.
std::string Without(std::string_view s, char drop) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != drop) out.push_back(c);
  return out;
}

// The CR goes only between lines, so the lines "a" and "b" give "a\rb", with no leading or
// trailing CR.
void AppendLine(std::string& body, std::string_view line) {
  if (!body.empty()) body += kCR;
  body += line;
}

// The file name without folder and extension.
std::string FileTitleOf(std::string_view path) {
  std::string name = platform::FileNameOf(path);
  // Uses the last dot, so "a.b.shader" gives "a.b".
  const auto dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

// ---- Line functions ----

std::string CleanLine(std::string_view line) {
  std::string s(Trim(line));
  std::replace(s.begin(), s.end(), '\t', ' ');
  // When neither marker occurs, both finds return npos, the minimum is npos and nothing is cut.
  // Any "#" cuts the line, even one inside a name. Example: "map x.tga // c" becomes "map x.tga".
  const auto comment = std::min(s.find("//"), s.find('#'));
  if (comment != std::string::npos) s.erase(comment);
  return std::string(Trim(s));
}

// Splits on spaces only, since CleanLine has already turned tabs into spaces. Trimming the rest
// after each word skips runs of spaces.
std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::string_view rest = Trim(line);
  while (!rest.empty()) {
    const auto space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    if (!word.empty()) words.emplace_back(word);
    if (space == std::string_view::npos) break;
    rest = Trim(rest.substr(space + 1));
  }
  return words;
}

bool IsAllDigits(std::string_view word) {
  // A sign or a decimal point fails the test, so "-1" and "1.5" are not all digits.
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string SlashToBackslash(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string WordOrZero(const std::vector<std::string>& words, int index) {
  if (index < 0 || index >= static_cast<int>(words.size())) return "0";
  return words[index];
}

// Trace for "addnormals(a,heightmap(b,4))": open is 10 and start is 11; the first "," or ")" from
// 11 is at 12, so the result is "a". Without a "(" the scan starts at 0. Without a "," or ")" the
// rest of the word is returned.
std::string AddNormalsSource(std::string_view word) {
  if (!Contains(Lower(word), "addnormals")) return std::string(word);
  const auto open = word.find('(');
  const auto start = open == std::string_view::npos ? 0 : open + 1;
  const auto end = word.find_first_of(",)", start);
  return std::string(
      word.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// Example: {100,200,50} with factor 2 gives a largest channel of 400/255 > 1, so the channels
// become 100*255/200 = 127, 255 and 63. With {100,50,20} and factor 1.5 the largest stays below 1,
// so the result is 150, 75 and 30. An all-zero colour leaves largest at 0, so the division by
// largestByte is never reached.
void ColorShift(std::array<std::uint8_t, 4>& color, float factor) {
  // Brightened channels on a 0..1 scale; when one exceeds 1 all are scaled down so that the
  // largest lands on 255, which works out to byte * 255 / largest byte (exact in integers).
  double largest = 0;
  int largestByte = 0;
  for (int i = 0; i < 3; ++i) {
    const double c = color[i] * static_cast<double>(factor) / 255.0;
    if (c > largest) {
      largest = c;
      largestByte = color[i];
    }
  }
  for (int i = 0; i < 3; ++i) {
    const double v = largest > 1.0 ? color[i] * 255.0 / largestByte : color[i] * static_cast<double>(factor);
    color[i] = static_cast<std::uint8_t>(std::clamp(std::trunc(v), 0.0, 255.0));
  }
}

// CR LF counts as one break and empty lines are kept. "a\n\nb" gives "a", "" and "b". A final line
// break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// depth counts the braces of the cleaned lines. A depth-0 header such as "textures/x {" becomes
// "textures/x " followed by "{", which LoadScriptFile needs to see a header. Empty lines are
// dropped.
std::vector<std::string> NormalizeScript(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  int depth = 0;
  for (const std::string& raw : lines) {
    std::string line = CleanLine(raw);
    // Material files hold lookup tables ("table sinTable { ... }"); they are no shaders.
    if (Lower(line).starts_with("table ")) line.clear();
    if (depth == 0 && !line.starts_with('{') && Contains(line, "{")) {
      out.push_back(Without(line, '{'));
      out.emplace_back("{");
      line.clear();
      ++depth;
    }
    // A line with both braces changes depth by zero.
    if (Contains(line, "{")) ++depth;
    if (Contains(line, "}")) --depth;
    if (!line.empty()) out.push_back(std::move(line));
  }
  return out;
}

std::string NormalizeShaderName(std::string_view name) {
  std::string n = SlashToBackslash(name);
  const auto dot = n.find_last_of('.');
  const auto separator = n.find_last_of("\\:");
  // The dot is cut only when it comes after the last separator, so "a.b\c" keeps its dot. Example:
  // "textures/base/wall.tga" becomes "textures\base\wall".
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) n.erase(dot);
  return n;
}

// ---- Manager: discovery and splitting ----

TShaderManager::TShaderManager(std::string_view baseDirectory) : BaseDirectory(baseDirectory) {
  // One trailing separator, whichever the caller wrote.
  while (BaseDirectory.size() > 1 && (BaseDirectory.back() == '\\' || BaseDirectory.back() == '/'))
    BaseDirectory.pop_back();
  // Scanning and splitting must run in this order: FindScriptFiles fills ScriptFiles, which
  // LoadScriptFiles reads.
  BaseDirectory += '/';
  FindScriptFiles();
  LoadScriptFiles();
}

TShader& TShaderManager::GetShader(int index) {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return *Shaders[index];
}

const TShader& TShaderManager::GetShader(int index) const {
  // Reuses the bounds check of the non-const overload.
  return const_cast<TShaderManager*>(this)->GetShader(index);
}

std::string TShaderManager::ContentRoot() const {
  return GameDir.empty() ? BaseDirectory : BaseDirectory + GameDir + "/";
}

void TShaderManager::FindScriptFiles() {
  // A rescan also drops the parsed shaders, so a build has to parse again afterwards.
  Shaders.clear();
  ScriptFiles.clear();
  std::vector<std::string> taken;
  // A game folder's scripts come first and hide base scripts of the same file name.
  if (!GameDir.empty()) SearchScriptFolders(BaseDirectory + GameDir + "/", taken);
  SearchScriptFolders(BaseDirectory, taken);
  // Then the scripts of the mounted game folders and archives, first source first.
  ScannedContent = platform::ContentGeneration();
  for (const std::string& path : platform::ListContent(BaseDirectory, "scripts", "*.shader")) {
    std::string key = Lower(platform::FileNameOf(path));
    // Hiding goes by lowercase file name alone, so a same-named script in any later folder or
    // archive is skipped.
    if (std::find(taken.begin(), taken.end(), key) != taken.end()) continue;
    taken.push_back(std::move(key));
    ScriptFiles.push_back(path);
  }
}

void TShaderManager::SearchScriptFolders(const std::string& root, std::vector<std::string>& taken) {
  // The folder order sets precedence: scripts/, then shaders/, then materials/.
  FindScripts("*.shader", root + "scripts/", taken);
  FindScripts("*.shader", root + "shaders/", taken);
  FindScripts("*.mtr", root + "materials/", taken);
}

bool TShaderManager::FindScripts(std::string_view mask, const std::string& folder,
                                 std::vector<std::string>& taken) {
  const std::vector<std::string> names = platform::ListFiles(folder, mask);
  for (const std::string& name : names) {
    const std::string key = Lower(name);
    if (std::find(taken.begin(), taken.end(), key) != taken.end()) continue;
    taken.push_back(key);
    ScriptFiles.push_back(folder + name);
  }
  // Reports whether the folder listed any file, even when every one was hidden.
  return !names.empty();
}

void TShaderManager::LoadScriptFiles() {
  SourceCount = 0;
  Sources.clear();
  // Sources follow ScriptFiles order, so IndexOfSource's first match comes from the earliest-found
  // file.
  for (const std::string& file : ScriptFiles) LoadScriptFile(file);
}

void TShaderManager::LoadScriptFile(const std::string& fileName) {
  const auto bytes = platform::ReadWholeFile(fileName);
  if (!bytes) {
    // Reports the file and returns, leaving the other files to load.
    platform::ShowMessage("Could not read the shader script " + fileName, "Error");
    return;
  }
  const std::vector<std::string> lines = NormalizeScript(
      SplitLines(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
  const std::string fileTitle = Lower(FileTitleOf(fileName));

  // Sources from before this file. The check at the loop's end uses it so that text before this
  // file's first header cannot write a body into the previous file's last shader.
  const std::size_t firstSource = Sources.size();
  int depth = 0;
  std::string body;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = CleanLine(lines[i]);
    if (line.starts_with("//")) continue;
    // A header is recognised by the next line holding "{", which NormalizeScript guarantees for
    // "name {" headers.
    const std::string_view next = i + 1 < lines.size() ? std::string_view(lines[i + 1]) : std::string_view();

    if (!line.empty() && depth == 0 && line != "{" && Contains(next, "{")) {
      std::string name = Without(SlashToBackslash(line), '{');
      while (!name.empty() && name.back() == ' ') name.pop_back();
      // A few scripts quote their shader names.
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
      // The body stays empty until the matching outer "}" stores it.
      Sources.push_back(TShaderSrc{std::move(name), {}, fileTitle});
      ++SourceCount;
      continue;
    }
    if (Sources.size() == firstSource) continue;  // text before this file's first header

    // A line with both braces takes this branch only, so it counts as an opening.
    if (Contains(line, "{")) {
      ++depth;
      // The outer "{" itself (depth 1) is not stored; only nested braces become part of the body.
      if (depth > 1) body += kCR + line;
    } else if (Contains(line, "}")) {
      --depth;
      if (depth == 0) {
        Sources.back().Body = std::move(body);
        body.clear();
      } else if (depth > 0) {
        AppendLine(body, line);
      } else {
        // A stray "}": the braces of the rest of the file cannot be trusted; a shader read from
        // them would take another shader's lines.
        break;
      }
    } else if (depth > 0) {
      AppendLine(body, line);
    }
  }
}

// ---- Manager: required names and building ----

void TShaderManager::RequireShader(std::string_view name) {
  const std::string key = Lower(NormalizeShaderName(name));
  // A binary search with a sorted insert keeps RequiredShaders sorted and free of duplicates.
  // Example: "Textures/Base/Wall.TGA" is stored as "textures\base\wall".
  const auto at = std::lower_bound(RequiredShaders.begin(), RequiredShaders.end(), key);
  if (at == RequiredShaders.end() || *at != key) RequiredShaders.insert(at, key);
}

int TShaderManager::IndexOfSource(std::string_view name) const {
  // A linear scan comparing lowercase names; with duplicate names the earliest source wins.
  const std::string key = NormalizeShaderName(Lower(name));
  for (std::size_t i = 0; i < Sources.size(); ++i)
    if (Lower(Sources[i].Name) == key) return static_cast<int>(i);
  return -1;
}

int TShaderManager::IndexOfShader(std::string_view name) const {
  // Compares lowercase names only; "/" is not turned into "\" and extensions are not cut.
  const std::string key = Lower(name);
  for (std::size_t i = 0; i < Shaders.size(); ++i)
    if (Lower(Shaders[i]->Name) == key) return static_cast<int>(i);
  return -1;
}
