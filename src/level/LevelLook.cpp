// The level look switches, their names and their command-line reading.
#include "level/LevelLook.h"

#include <charconv>

TLevelLook LevelLook;

namespace {

// The table every helper below walks: SetFullLook, IsFullLook and ParseLookSwitch cover exactly
// these rows, so a new switch needs a row here and a case in Flag.
constexpr TLookOptionName kNames[] = {
    {TLookOption::CurvedSurfaces, "--curved-surfaces", "Curved Surfaces"},
    {TLookOption::Models, "--models", "Models"},
    {TLookOption::Lightmaps, "--lightmaps", "Lightmaps"},
    {TLookOption::ShaderImages, "--shader-images", "Shader Images"},
    {TLookOption::BrushCollision, "--brush-collision", "Brush Collision"},
};

// The flag of one switch, for a look that may be const.
template <typename Look>
auto& Flag(Look& look, TLookOption option) {
  // One body serves both LookFlag overloads: with a const look, auto& deduces a const bool
  // reference.
  switch (option) {
    case TLookOption::CurvedSurfaces:
      return look.CurvedSurfaces;
    case TLookOption::Models:
      return look.Models;
    case TLookOption::Lightmaps:
      return look.Lightmaps;
    case TLookOption::ShaderImages:
      return look.ShaderImages;
    case TLookOption::BrushCollision:
      // BrushCollision, and any value outside the enum, falls through to the last return, so every
      // path yields a flag.
      break;
  }
  return look.BrushCollision;
}

}  // namespace

const char* const kLookSwitchUsage =
    "  --curved-surfaces  draw curved surfaces (patches) and make them solid\n"
    "  --curve-detail <n> quads along each side of a curved patch (1 to 32, default 4)\n"
    "  --models           draw the level's models (mesh faces)\n"
    "  --lightmaps        light the faces with the level's lightmaps or vertex colours\n"
    "  --shader-images    draw a texture without an image with its shader's first image\n"
    "  --brush-collision  collide with the level's brushes (clips block the player only,\n"
    "                     liquids are passable) instead of its faces\n"
    "  --full-look        all of the above\n";

// The span views the static table, so it stays valid for the whole run.
std::span<const TLookOptionName> LookOptionNames() { return kNames; }

bool& LookFlag(TLevelLook& look, TLookOption option) { return Flag(look, option); }

bool LookFlag(const TLevelLook& look, TLookOption option) { return Flag(look, option); }

void SetFullLook(TLevelLook& look) {
  for (const TLookOptionName& name : kNames) LookFlag(look, name.Option) = true;
}

bool IsFullLook(const TLevelLook& look) {
  for (const TLookOptionName& name : kNames)
    if (!LookFlag(look, name.Option)) return false;
  return true;
}

bool ParseLookSwitch(std::string_view arg, TLevelLook& look) {
  // Sets the five flags only; PatchSubdivisions keeps its value.
  if (arg == "--full-look") {
    SetFullLook(look);
    return true;
  }
  for (const TLookOptionName& name : kNames) {
    if (arg == name.Switch) {
      LookFlag(look, name.Option) = true;
      return true;
    }
  }
  return false;
}

// The number must fill the whole of value: "8x", " 8" and "+8" fail, as do "0" and "33", and on
// failure look is left unchanged.
bool ParseCurveDetail(std::string_view value, TLevelLook& look) {
  int n = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (error != std::errc{} || end != value.data() + value.size() || n < 1 || n > kMaxPatchSubdivisions)
    return false;
  look.PatchSubdivisions = n;
  return true;
}
