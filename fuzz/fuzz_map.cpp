// kezmap's .map reader and compiler: tokens, entities, brushes, planes and face polygons. Every
// texture is taken as missing, so the default size applies and no file is read.
#include <string_view>

#include "FuzzSupport.h"
#include "MapCompiler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto noImages = [](const std::string&) -> std::optional<std::pair<int, int>> { return std::nullopt; };
  try {
    kezmap::CompileMap(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.map", noImages);
  } catch (const kezmap::MapError&) {
    // The compiler's refusal of bad input, with its line: the expected answer.
  }
  return 0;
}
