// Reads the Quake 3 .map text format: entities of quoted key/value pairs and brushes of planes.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kezmap {

using Vec3 = std::array<double, 3>;

// A fault in the input; what() is "<file>:<line>: <message>".
class MapError : public std::runtime_error {
 public:
  MapError(const std::string& file, int line, const std::string& message);
  int Line() const { return line_; }

 private:
  int line_;
};

// One brush side: a plane through three points (map axes, z up) and its texture mapping.
struct BrushSide {
  std::array<Vec3, 3> points{};
  std::string texture;                // as written, relative to "textures/"
  std::array<double, 2> shift{};      // texels
  double rotation = 0;                // degrees
  std::array<double, 2> scale{1, 1};  // level units per texel; 0 reads as 1
  int contents = 0, surfaceFlags = 0, value = 0;
  int line = 0;
  // Brush-primitive sides ("brushDef") map with a 2 x 3 texture matrix instead of shift,
  // rotation and scale; it gives s and t in whole images.
  bool primitive = false;
  std::array<std::array<double, 3>, 2> texMatrix{};
};

struct Brush {
  std::vector<BrushSide> sides;
  int line = 0;  // line of its opening brace
};

// A curved surface ("patchDef2"): a width x height grid of control points, both odd.
struct Patch {
  std::string texture;  // as written, relative to "textures/"
  int width = 0, height = 0;
  // Row-major: point (column c, row r) at r * width + c; x, y, z (map axes), then s, t in images.
  std::vector<std::array<double, 5>> points;
  int line = 0;  // line of its opening brace
};

struct Entity {
  std::vector<std::pair<std::string, std::string>> keys;  // in file order
  std::vector<Brush> brushes;
  std::vector<Patch> patches;
  int line = 0;
  int skippedPatches = 0;  // "patchDef3" patches are not compiled

  // Value of the first key equal to name (ignoring case), or "".
  std::string Value(std::string_view name) const;
};

// Parses the whole text; fileName only labels the messages. Throws MapError.
std::vector<Entity> ParseMap(std::string_view text, const std::string& fileName);

}  // namespace kezmap
