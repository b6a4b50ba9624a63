// The level look switches: the parts of a Quake 3 level beyond its plain polygon faces that are
// drawn (curved surfaces, models, lightmaps, shader images) and the collision built from the
// level's brushes. Every switch is off by default: the plain look and face collision stay.
#pragma once

#include <span>
#include <string_view>

struct TLevelLook {
  bool CurvedSurfaces = false;  // patch faces tessellated, drawn and solid
  bool Models = false;          // mesh faces (type 3) drawn
  bool Lightmaps = false;       // lightmap pages (or vertex colours) modulate the textures
  bool ShaderImages = false;    // a texture without an image draws its shader's first image stage
  bool BrushCollision = false;  // level collision from the brushes instead of the faces
  int PatchSubdivisions = 4;    // quads along each side of one Bezier patch, 1 .. kMaxPatchSubdivisions

  // Any switch that changes how faces are drawn.
  bool ChangesDrawing() const { return CurvedSurfaces || Models || Lightmaps || ShaderImages; }
  bool operator==(const TLevelLook&) const = default;
};

constexpr int kMaxPatchSubdivisions = 32;

// The look of the running program.
extern TLevelLook LevelLook;

enum class TLookOption { CurvedSurfaces, Models, Lightmaps, ShaderImages, BrushCollision };

// One switch with its command-line name ("--models") and its menu text ("Models").
struct TLookOptionName {
  TLookOption Option;
  const char* Switch;
  const char* MenuText;
};
// Every switch, in menu order.
std::span<const TLookOptionName> LookOptionNames();
// The flag of one switch.
bool& LookFlag(TLevelLook& look, TLookOption option);
bool LookFlag(const TLevelLook& look, TLookOption option);
// Every switch on (the flags only; the level of detail stays).
void SetFullLook(TLevelLook& look);
// Every switch on.
bool IsFullLook(const TLevelLook& look);

// Reads one command-line switch (--curved-surfaces, --models, --lightmaps, --shader-images,
// --brush-collision, --full-look) into look; false when arg is none of them.
bool ParseLookSwitch(std::string_view arg, TLevelLook& look);
// "--curve-detail <n>": reads n (1 .. kMaxPatchSubdivisions) into look; false for anything else.
bool ParseCurveDetail(std::string_view value, TLevelLook& look);
// The usage lines of those switches, indented by two spaces, ending with a newline.
extern const char* const kLookSwitchUsage;
