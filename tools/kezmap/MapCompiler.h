// Compiles a parsed .map into the records of a Quake 3 level file ("IBSP" 46).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BspWriter.h"
#include "MapParser.h"

namespace kezmap {

// Width and height in texels of the image for a level texture name ("textures/..."), if found.
using ImageSizeLookup = std::function<std::optional<std::pair<int, int>>(const std::string& textureName)>;

// Texture size assumed when no image is found, as the usual Quake tools do.
constexpr int kDefaultTextureSize = 64;

struct CompileResult {
  bspfile::Level level;
  std::vector<std::string> warnings;  // "<file>:<line>: ..." for things compiled with a fallback
};

// World brushes (and func_group brushes) form model 0; every other entity with brushes gets the
// next model, named in its "model" key as "*N". Throws MapError naming the line of bad input.
CompileResult CompileMap(std::string_view text, const std::string& fileName,
                         const ImageSizeLookup& imageSize);

// Image lookup below a content folder: textures/<name>.jpg, .tga or .bmp, letter case ignored.
ImageSizeLookup ImagesBelow(const std::string& contentDir);

}  // namespace kezmap
