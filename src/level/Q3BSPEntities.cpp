// The level's entity text: player starts from a character scan, entity records from a line pass,
// the spawn-point cycle and target resolution.
#include <string>
#include <vector>

#include "GlobalUnits/AsciiText.h"
#include "GlobalUnits/Kez_Global.h"
#include "level/EntityClasses.h"
#include "level/Q3BSP.h"

namespace {

using asciitext::Lower;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Skips leading blanks; word runs to the next blank; rest is the text from that blank on.
void NextWord(std::string_view text, std::string_view& rest, std::string_view& word) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  word = text.substr(start, end - start);
  rest = text.substr(end);
}

// An "origin" value: three numbers separated by blanks, file axes, as engine axes. A missing or
// unreadable number reads as 0.
TVector3 ReadOrigin(std::string_view value) {
  std::string_view rest = value, x, y, z;
  NextWord(rest, rest, x);
  NextWord(rest, rest, y);
  NextWord(rest, rest, z);
  return {static_cast<float>(ParseFloat(x)), static_cast<float>(ParseFloat(z)),
          -static_cast<float>(ParseFloat(y))};
}

// A player start from one entity's alternating keys and values.
void AddSpawnPoint(TQuake3BSP& level, const std::vector<std::string>& pairs) {
  if (pairs.empty()) return;
  level.SpawnPoints.push_back({});
  level.SpawnPointCount = static_cast<int>(level.SpawnPoints.size());
  TSpawnPoint& spawn = level.SpawnPoints.back();
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const std::string& key = pairs[i];
    const std::string_view value = pairs[i + 1];
    if (key == "origin") {
      spawn.Origin = ReadOrigin(value);
    } else if (key == "angle") {
      spawn.Angle = static_cast<float>(ParseFloat(value));
    } else if (key == "spawnflags") {
      // The last start with spawn flags is handed out first.
      level.NextSpawn = level.SpawnPointCount - 1;
    }
  }
}

// The spawn-point scan over every byte of the entity text. Quoted text is taken whole, so a brace
// inside a value belongs to the value; outside quotes only "}" matters: it ends the entity. A
// block without a class name value (an empty block, a "classname" key with nothing after it)
// gives no start.
void ScanSpawnPoints(TQuake3BSP& level, std::string_view text) {
  std::string pending;
  bool inQuote = false;
  std::vector<std::string> pairs;  // keys (lower case) and values alternately
  for (const char c : text) {
    if (c == '"') {
      if (inQuote) pairs.push_back(pairs.size() % 2 == 0 ? Lower(pending) : pending);
      inQuote = !inQuote;
      pending.clear();
    } else if (inQuote) {
      pending += c;
    } else if (c == '}') {
      const std::string* className = nullptr;
      for (std::size_t i = 0; i + 1 < pairs.size() && !className; i += 2)
        if (pairs[i] == "classname") className = &pairs[i + 1];
      if (className &&
          (*className == entityclass::kPlayerDeathmatch || *className == entityclass::kPlayerStart))
        AddSpawnPoint(level, pairs);
      pairs.clear();
    }
  }
}

// Lines end at a carriage return, a line feed or the two together; the text ends at its first
// zero byte, and a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

// One entity from the lines of its block: per line, the key between the first two double quotes
// and the value between the next two, both in lower case.
void ParseEntityBlock(TQuake3BSP& level, const std::vector<std::string>& lines, std::size_t first,
                      std::size_t last) {
  level.Entities.push_back({});
  level.EntityCount = static_cast<int>(level.Entities.size());
  TBSPEntity& entity = level.Entities.back();
  for (std::size_t k = first; k <= last; ++k) {
    const std::string& line = lines[k];
    std::size_t quotes[4];
    int found = 0;
    for (std::size_t p = line.find('"'); p != std::string::npos && found < 4; p = line.find('"', p + 1))
      quotes[found++] = p;
    if (found < 2) continue;
    const std::string key = Lower(std::string_view(line).substr(quotes[0] + 1, quotes[1] - quotes[0] - 1));
    const std::string value =
        found < 4 ? std::string()
                  : Lower(std::string_view(line).substr(quotes[2] + 1, quotes[3] - quotes[2] - 1));
    if (key == "classname") {
      entity.ClassName = value;
    } else if (key == "model") {
      entity.Model = value;
    } else if (key == "targetname") {
      entity.TargetName = value;
    } else if (key == "target") {
      entity.Target = value;
    } else if (key == "origin") {
      entity.Origin = ReadOrigin(value);
    } else if (key == "mass") {
      entity.Mass = ParseInt(value);
    } else if (key == "team") {
      entity.Team = ParseInt(value);
    }
  }
}

// True when the line holds c outside double quotes (a brace inside a value is part of the value).
bool HoldsUnquoted(std::string_view line, char c) {
  bool inQuote = false;
  for (const char x : line) {
    if (x == '"') inQuote = !inQuote;
    if (x == c && !inQuote) return true;
  }
  return false;
}

// The line pass: a block runs from the first line holding "{" to the first line holding "}",
// braces inside quotes not counted.
void ParseEntityLines(TQuake3BSP& level) {
  const std::vector<std::string>& lines = level.EntityLines;
  long open = -1, close = -1;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const long line = static_cast<long>(k);
    if (open == -1 && HoldsUnquoted(lines[k], '{')) open = line;
    if (close == -1 && HoldsUnquoted(lines[k], '}')) close = line;
    if (close != -1 && open > close) open = close = -1;
    if (open != -1 && close != -1) {
      ParseEntityBlock(level, lines, static_cast<std::size_t>(open), static_cast<std::size_t>(close));
      open = close = -1;
    }
  }
}

}  // namespace

void ParseEntities(TQuake3BSP& level, std::string_view text) {
  level.EntityCount = 0;
  level.Entities.clear();
  level.EntityLines.clear();
  level.NextSpawn = 0;
  ScanSpawnPoints(level, text);
  level.EntityLines = SplitLines(text);
  ParseEntityLines(level);
}

void NextSpawnPoint(TQuake3BSP& level, TSpawnPoint& spawnPoint) {
  if (level.SpawnPointCount <= 0) return;
  if (level.NextSpawn < 0 || level.NextSpawn >= level.SpawnPointCount) level.NextSpawn = 0;
  spawnPoint = level.SpawnPoints[level.NextSpawn];
  if (++level.NextSpawn >= level.SpawnPointCount) level.NextSpawn = 0;
}

int FindEntityByTargetName(const TQuake3BSP& level, std::string_view name) {
  const std::string wanted = Lower(name);
  for (std::size_t i = 0; i < level.Entities.size(); ++i)
    if (Lower(level.Entities[i].TargetName) == wanted) return static_cast<int>(i);
  return -1;
}

void ResolveTargets(TQuake3BSP& level) {
  for (TBSPEntity& entity : level.Entities)
    entity.TargetIndex = entity.Target.empty() ? -1 : FindEntityByTargetName(level, entity.Target);
}
