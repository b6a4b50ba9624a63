// shaderValues: the shader keyword table and its lookup.
#include "materials/shaderValues.h"

#include <GL/gl.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "materials/Kez_Shader_System.h"
#include "platform/MessageBox.h"

namespace {

// Insertion order matters: "sky" and "trans" occur twice, and the later (surface-flag) value
// stays in the table.
// clang-format off
constexpr std::pair<const char*, std::int32_t> kKeywords[] = {
    // cull
    {"front", GL_FRONT}, {"back", GL_BACK}, {"backsided", GL_BACK}, {"disable", kCullNone}, {"none", kCullNone},
    {"twosided", kCullNone},
    // sort
    {"portal", kSortPortal}, {"sky", kSortSky}, {"opaque", kSortOpaque}, {"banner", kSortBanner},
    {"trans", kSortTranslucent}, {"underwater", kSortUnderwater}, {"additive", kSortAdditive},
    {"nearest", kSortNearest},
    // depthfunc
    {"equal", GL_EQUAL}, {"lequal", GL_LEQUAL},
    // alphafunc
    {"gt0", GL_GREATER}, {"lt128", GL_LESS}, {"ge128", GL_GEQUAL}, {"noalpha", GL_ALWAYS},
    // tcmod kinds
    {"unused", kTexModUnused}, {"rotate", kTexModRotate}, {"scale", kTexModScale}, {"scroll", kTexModScroll},
    {"stretch", kTexModStretch}, {"transform", kTexModTransform}, {"turb", kTexModTurb},
    // wave functions
    {"sin", kWaveSin}, {"triangle", kWaveTriangle}, {"square", kWaveSquare}, {"sawtooth", kWaveSawtooth},
    {"inversesawtooth", kWaveInverseSawtooth}, {"noise", kWaveNoise},
    // rgbgen
    {"identitylighting", kRGBGenIdentityLighting}, {"identity", kRGBGenIdentity}, {"wave", kRGBGenWave},
    {"entity", kRGBGenEntity}, {"oneminusentity", kRGBGenOneMinusEntity}, {"vertex", kRGBGenVertex},
    {"exactvertex", kRGBGenVertex}, {"oneminusvertex", kRGBGenOneMinusVertex},
    {"lightingdiffuse", kRGBGenLightingDiffuse},
    // tcgen
    {"environment", kTexGenEnvironment}, {"base", kTexGenBase}, {"lightmap", kTexGenLightmap},
    {"vector", kTexGenVector},
    // blendfunc factors
    {"gl_zero", GL_ZERO}, {"gl_one", GL_ONE}, {"gl_src_color", GL_SRC_COLOR},
    {"gl_one_minus_src_color", GL_ONE_MINUS_SRC_COLOR}, {"gl_src_alpha", GL_SRC_ALPHA},
    {"gl_one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA}, {"gl_dst_alpha", GL_DST_ALPHA},
    {"gl_one_minus_dst_alpha", GL_ONE_MINUS_DST_ALPHA}, {"gl_dst_color", GL_DST_COLOR},
    {"gl_one_minus_dst_color", GL_ONE_MINUS_DST_COLOR}, {"gl_src_alpha_saturate", GL_SRC_ALPHA_SATURATE},
    // deformvertexes, looked up as "def_" + word
    {"def_wave", kDeformWave}, {"def_normal", kDeformNormal}, {"def_bulge", kDeformBulge},
    {"def_move", kDeformMove}, {"def_autosprite", kDeformAutoSprite}, {"def_autosprite2", kDeformAutoSprite2},
    // surfaceparm flags, one bit each
    {"alphashadow", kSurfaceAlphaShadow}, {"areaportal", kSurfaceAreaPortal},
    {"clusterportal", kSurfaceClusterPortal}, {"donotenter", kSurfaceDoNotEnter}, {"flesh", kSurfaceFlesh},
    {"fog", kSurfaceFog}, {"lava", kSurfaceLava}, {"metalsteps", kSurfaceMetalSteps},
    {"nodamage", kSurfaceNoDamage}, {"nodlight", kSurfaceNoDlight}, {"nodraw", kSurfaceNoDraw},
    {"nodrop", kSurfaceNoDrop}, {"noimpact", kSurfaceNoImpact}, {"nomarks", kSurfaceNoMarks},
    {"nolightmap", kSurfaceNoLightmap}, {"nosteps", kSurfaceNoSteps}, {"nonsolid", kSurfaceNonSolid},
    {"origin", kSurfaceOrigin}, {"playerclip", kSurfacePlayerClip}, {"slick", kSurfaceSlick},
    {"slime", kSurfaceSlime}, {"structural", kSurfaceStructural}, {"trans", kSurfaceTrans},
    {"water", kSurfaceWater}, {"detail", kSurfaceDetail}, {"nomipmaps", kSurfaceNoMipmaps}, {"sky", kSurfaceSky},
    // further surfaceparm words
    {"hint", kSurfaceHint}, {"woodsteps", 0}, {"snowsteps", 0}, {"roofsteps", 0}, {"gravelsteps", 0},
    {"grasssteps", 0}, {"metal", kSurfaceMetalSteps}, {"monsterclip", kSurfacePlayerClip}, {"ladder", 0},
    {"clipmissile", 0}, {"monsterslick", 0}, {"monsterslicknorth", 0}, {"monsterslickeast", 0},
    {"monsterslicksouth", 0}, {"monsterslickwest", 0}, {"glass", 0}, {"carpetsteps", 0}, {"nonopaque", 0},
};
// clang-format on

int HexDigit(char c) {
  // Maps one hexadecimal digit of either case to 0 to 15; -1 tells StrictInteger that the text is
  // not a number.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Integer text as the value parser reads it (decimal with sign, or "$"/"x"/"0x" hexadecimal up to
// eight digits); empty when the text is not one.
std::optional<std::int32_t> StrictInteger(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // Only leading spaces are skipped. A trailing space or any other character later fails the digit
  // checks, so "12 " is refused.
  if (s.empty()) return std::nullopt;
  // A default string_view has a null data pointer, and that marks the decimal path. A substr of a
  // non-empty s never has null data, so a bare "$" or "0x" still takes the hex path and is refused
  // there as empty.
  std::string_view hex;
  if (s.front() == '$' || s.front() == 'x' || s.front() == 'X')
    hex = s.substr(1);
  else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    hex = s.substr(2);
  if (hex.data() != nullptr) {
    // Eight digits fill exactly 32 bits, so the hex accumulator cannot overflow.
    if (hex.empty() || hex.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : hex) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    // The 32-bit pattern becomes the signed result under C++20's modular conversion: "0xFFFFFFFF"
    // gives -1 and "0x80000000" gives the smallest int32.
    return static_cast<std::int32_t>(v);
  }
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // A sign with nothing after it, such as "+" or "-", is refused.
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // The bound is one past the int32 maximum so that "-2147483648" survives the loop. Stopping
    // here also keeps a long run of digits from overflowing the 64-bit accumulator.
    if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  // Only the negative side may reach 2147483648. An unsigned "2147483648" passed the loop bound
  // and is refused here.
  if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

}  // namespace

// The table is built once, at the first call. The local derived struct lets the fill happen inside
// that single construction, in array order, which is how the later duplicate wins.
const TIntegerHash& ShaderKeywords() {
  struct KeywordTable : TIntegerHash {
    KeywordTable() {
      for (const auto& [word, value] : kKeywords) SetValue(word, value);
    }
  };
  static const KeywordTable table;
  return table;
}

std::int32_t LookupShaderValue(std::string_view word) {
  // Only a word that starts with a digit is treated as a number. So the "$" and "x" prefixes and
  // leading signs never reach StrictInteger from here: "-1" or "$ff" is looked up as a keyword and
  // gives -1, while "0x1F" converts to 31.
  if (!word.empty() && word.front() >= '0' && word.front() <= '9') {
    if (const auto v = StrictInteger(word)) return *v;
    // A digit-led word that fails, such as "12a" or "99999999999", throws instead of returning.
    // This lets the caller tell a bad number from an unknown keyword.
    throw EConvertError("'" + std::string(word) + "' is not a valid integer value");
  }
  try {
    const TIntegerHash& table = ShaderKeywords();
    // Exists is checked first, so an unknown word gives -1 without any exception being raised.
    return table.Exists(word) ? table.GetValue(word) : -1;
  } catch (const EHashError&) {
    platform::ShowMessage("value " + std::string(word) + " not found in lookup list!", "Error");
    return -1;
  }
}
