// shaderValues: the shader keyword table and its lookup.
#include "materials/shaderValues.h"

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "platform/MessageBox.h"

namespace {

// Insertion order matters: "sky" and "trans" occur twice, and the later (surface-flag) value
// stays in the table.
// clang-format off
constexpr std::pair<const char*, std::int32_t> kKeywords[] = {
    // cull
    {"front", 1028}, {"back", 1029}, {"backsided", 1029}, {"disable", 0}, {"none", 0}, {"twosided", 0},
    // sort
    {"portal", 1}, {"sky", 2}, {"opaque", 3}, {"banner", 6}, {"trans", 7}, {"underwater", 8},
    {"additive", 9}, {"nearest", 16},
    // depthfunc
    {"equal", 514}, {"lequal", 515},
    // alphafunc
    {"gt0", 516}, {"lt128", 513}, {"ge128", 518}, {"noalpha", 519},
    // tcmod kinds
    {"unused", 0}, {"rotate", 1}, {"scale", 2}, {"scroll", 3}, {"stretch", 4}, {"transform", 5}, {"turb", 6},
    // wave functions
    {"sin", 1}, {"triangle", 2}, {"square", 3}, {"sawtooth", 4}, {"inversesawtooth", 5}, {"noise", 6},
    // rgbgen
    {"identitylighting", 0}, {"identity", 1}, {"wave", 2}, {"entity", 3}, {"oneminusentity", 4},
    {"vertex", 5}, {"exactvertex", 5}, {"oneminusvertex", 6}, {"lightingdiffuse", 7},
    // tcgen
    {"environment", 1}, {"base", 2}, {"lightmap", 3}, {"vector", 4},
    // blendfunc factors (GL enumerants)
    {"gl_zero", 0}, {"gl_one", 1}, {"gl_src_color", 768}, {"gl_one_minus_src_color", 769},
    {"gl_src_alpha", 770}, {"gl_one_minus_src_alpha", 771}, {"gl_dst_alpha", 772},
    {"gl_one_minus_dst_alpha", 773}, {"gl_dst_color", 774}, {"gl_one_minus_dst_color", 775},
    {"gl_src_alpha_saturate", 776},
    // deformvertexes, looked up as "def_" + word
    {"def_wave", 1}, {"def_normal", 2}, {"def_bulge", 3}, {"def_move", 4}, {"def_autosprite", 5},
    {"def_autosprite2", 6},
    // surfaceparm flags, one bit each
    {"alphashadow", 2}, {"areaportal", 4}, {"clusterportal", 8}, {"donotenter", 16}, {"flesh", 32},
    {"fog", 64}, {"lava", 128}, {"metalsteps", 256}, {"nodamage", 512}, {"nodlight", 1024}, {"nodraw", 2048},
    {"nodrop", 4096}, {"noimpact", 8192}, {"nomarks", 16384}, {"nolightmap", 32768}, {"nosteps", 65536},
    {"nonsolid", 131072}, {"origin", 262144}, {"playerclip", 524288}, {"slick", 1048576}, {"slime", 2097152},
    {"structural", 4194304}, {"trans", 8388608}, {"water", 16777216}, {"detail", 33554432},
    {"nomipmaps", 67108864}, {"sky", 134217728},
    // further surfaceparm words
    {"hint", 1}, {"woodsteps", 0}, {"snowsteps", 0}, {"roofsteps", 0}, {"gravelsteps", 0}, {"grasssteps", 0},
    {"metal", 256}, {"monsterclip", 524288}, {"ladder", 0}, {"clipmissile", 0}, {"monsterslick", 0},
    {"monsterslicknorth", 0}, {"monsterslickeast", 0}, {"monsterslicksouth", 0}, {"monsterslickwest", 0},
    {"glass", 0}, {"carpetsteps", 0}, {"nonopaque", 0},
};
// clang-format on

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Integer text as the value parser reads it (decimal with sign, or "$"/"x"/"0x" hexadecimal up to
// eight digits); empty when the text is not one.
std::optional<std::int32_t> StrictInteger(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::string_view hex;
  if (s.front() == '$' || s.front() == 'x' || s.front() == 'X')
    hex = s.substr(1);
  else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    hex = s.substr(2);
  if (hex.data() != nullptr) {
    if (hex.empty() || hex.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : hex) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(v);
  }
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

}  // namespace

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
  if (!word.empty() && word.front() >= '0' && word.front() <= '9') {
    if (const auto v = StrictInteger(word)) return *v;
    throw EConvertError("'" + std::string(word) + "' is not a valid integer value");
  }
  try {
    const TIntegerHash& table = ShaderKeywords();
    return table.Exists(word) ? table.GetValue(word) : -1;
  } catch (const EHashError&) {
    platform::ShowMessage("value " + std::string(word) + " not found in lookup list!", "Error");
    return -1;
  }
}
