// ShaderParser: turns the body of one shader script into a TShader of the manager's collection.
// The parser is forgiving: unknown keywords are ignored and unsaid fields keep their defaults.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "GlobalUnits/AsciiText.h"
#include "GlobalUnits/Kez_Global.h"
#include "materials/Kez_Shader_System.h"
#include "materials/shaderValues.h"

namespace {

using Words = std::vector<std::string>;

// A word the keyword needs; a missing one ends the shader.
const std::string& Required(const Words& words, int index) {
  // A negative or past-the-end index throws EShaderParseError. ParseShader adds the line's text to
  // the message and throws again, so one missing word ends the whole shader unless the caller
  // catches it, as the surfaceparm branch does.
  if (index < 0 || index >= static_cast<int>(words.size()))
    throw EShaderParseError("List index out of bounds (" + std::to_string(index) + ")");
  return words[index];
}

float Float(const std::string& word) { return static_cast<float>(ParseFloat(word)); }
// Callers below treat a lookup result of -1 as an unknown word.
std::int32_t Lookup(const std::string& word) { return LookupShaderValue(word); }
// The low eight bits, as the model's byte fields store them (-1 gives 255).
std::uint8_t Byte(std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Words first..first+4 are the function name (looked up and cut to a byte) and four numbers. They
// are read with WordOrZero rather than Required, so this reader raises no index error of its own.
TWave ReadWave(const Words& w, int first) {
  return TWave{Byte(Lookup(WordOrZero(w, first))), Float(WordOrZero(w, first + 1)),
               Float(WordOrZero(w, first + 2)), Float(WordOrZero(w, first + 3)),
               Float(WordOrZero(w, first + 4))};
}

// Milliseconds per animation frame, rounded half to even; 0 when the rate gives no usable time.
std::int32_t FrameTimeOf(float framesPerSecond) {
  // The negated test also sends NaN to 0, since every comparison with NaN is false.
  if (!(framesPerSecond > 0)) return 0;
  // For example, 30 fps gives 33.33 and rounds to 33, and 16 fps gives exactly 62.5, which rounds
  // half to even to 62.
  const double ms = std::nearbyint(1000.0 / framesPerSecond);
  // A tiny positive rate such as 1e-7 gives 1e10 ms, or even infinity. That is above the int32
  // range, so the result is 0.
  return ms <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(ms) : 0;
}

void ParseDeform(TShader& s, const Words& w) {
  TDeform d;
  // Deform names are looked up with a "def_" prefix, so the same keyword table can hold them apart
  // from other words.
  d.Kind = Byte(Lookup("def_" + Required(w, 1)));
  // Counts the words after "deformvertexes <kind> <first>". For example, "deformvertexes wave 100
  // sin 0 1 0 0.5" has 8 words, giving extra 5 and Params[0..5] from words 2..7, with "sin" looked
  // up.
  const int extra = std::max(static_cast<int>(w.size()) - 3, 0);
  int last = -1, lookedUp = -1;  // last parameter read, and the one that names a wave function
  switch (d.Kind) {
    case kDeformWave:
      last = std::min(5, extra), lookedUp = 1;
      break;
    case kDeformNormal:
      last = std::min(4, extra), lookedUp = 1;
      break;
    case kDeformBulge:
      last = std::min(2, extra);
      break;
    case kDeformMove:
      // Words 2..4 are x y z, so the wave function lands at index 3.
      last = std::min(7, extra), lookedUp = 3;
      break;  // x y z, then the wave
    case kDeformAutoSprite:
    case kDeformAutoSprite2:
      s.Cull = kCullNone;
      break;  // sprites face the viewer from both sides
  }
  // For bulge-less kinds that set no last (autosprite and unknown kinds), last stays -1 and no
  // parameter is read.
  for (int k = 0; k <= last; ++k) {
    // With only two words, extra is 0 but word 2 is still required for wave, normal, bulge and
    // move. That throws and ends the shader.
    const std::string& word = Required(w, k + 2);
    d.Params[k] = k == lookedUp ? static_cast<float>(Lookup(word)) : Float(word);
  }
  s.Deforms.push_back(d);
  // The count always mirrors the vector's size after each push.
  s.DeformCount = static_cast<std::int32_t>(s.Deforms.size());
}

void ParseShaderLine(TShader& s, const Words& w) {
  const std::string& key = w[0];
  if (key == "surfaceparm") {
    // A bad surface word never ends the shader: the line is skipped.
    try {
      const std::string& word = Required(w, 1);
      if (word == "nonopaque") {
        s.NonOpaque = true;
      } else {
        // The addition is done in unsigned arithmetic so it wraps instead of overflowing a signed
        // int. A result that reads as negative is clamped to 0; for example, flags 0 plus an
        // unknown word (-1) gives 0xFFFFFFFF, which becomes -1 and then 0.
        const std::uint32_t sum =
            static_cast<std::uint32_t>(s.SurfaceFlags) + static_cast<std::uint32_t>(Lookup(word));
        s.SurfaceFlags = std::max(static_cast<std::int32_t>(sum), 0);
      }
    } catch (const EShaderParseError&) {
    } catch (const EConvertError&) {
    }
  } else if (key == "cull") {
    s.Cull = Lookup(Required(w, 1));
  } else if (key == "sort") {
    const std::string& word = Required(w, 1);
    // "sky" and "trans" are also surface flags, which hold those words in the keyword table.
    const std::int32_t v = word == "sky" ? kSortSky : word == "trans" ? kSortTranslucent : Lookup(word);
    // Unknown sort words (-1) leave any earlier Sort value untouched.
    if (v > -1) s.Sort = Byte(v);
  } else if (key == "skyparms") {
    const std::string& box = Required(w, 1);
    s.IsSky = true;
    // A "-", "full" or all-digit first word means there are no box images.
    if (box == "-" || box == "full" || IsAllDigits(box)) {
      s.SkyMode = kSkyWithoutBox;
    } else {
      s.SkyMode = kSkyBox;
      s.SkyBoxNames.clear();
      // Six face names are built from the one base name, in the order rt, lf, ft, bk, up, dn.
      for (const char* suffix : {"_rt", "_lf", "_ft", "_bk", "_up", "_dn"})
        s.SkyBoxNames.push_back(SlashToBackslash(box + suffix));
      // One zero texture handle is stored per face name.
      s.SkyBoxTextures.assign(6, 0);
    }
  } else if (key == "deformvertexes") {
    ParseDeform(s, w);
  } else if (key == "fogparms" || key == "fogvars") {
    // Words 1 and 5 are the parentheses around the colour.
    s.IsFog = true;
    // Alpha is fixed at 1, whatever the line says.
    s.FogColor = {Float(WordOrZero(w, 2)), Float(WordOrZero(w, 3)), Float(WordOrZero(w, 4)), 1.0f};
    // Word 6 is the first word after the closing parenthesis at word 5.
    s.FogDistance = Float(WordOrZero(w, 6));
  } else if (key == "qer_editorimage") {
    s.EditorImage = SlashToBackslash(Required(w, 1));
  } else if (key == "bumpmap") {
    s.BumpMap = SlashToBackslash(AddNormalsSource(Required(w, 1)));
  } else if (key == "specularmap") {
    s.SpecularMap = SlashToBackslash(Required(w, 1));
  } else if (key == "diffusemap") {
    s.DiffuseMap = SlashToBackslash(Required(w, 1));
  } else if (key == "nopicmip") {
    s.NoPicmip = true;
  } else if (key == "nomipmap") {
    s.NoMipmaps = true;
  }
}

void SetSingleImage(TLayer& stage, const std::string& name) {
  // This resets any animation, so a map line after animmap leaves a one-frame stage.
  stage.AnimFrequency = 0;
  stage.FrameTime = 0;
  stage.FrameCount = 1;
  stage.Textures = {SlashToBackslash(name)};
}

void AddTexMod(TLayer& stage, const TLayerMod& mod) {
  stage.TexMods.push_back(mod);
  // The count mirrors TexMods.size() after each push.
  stage.TexModCount = static_cast<std::int32_t>(stage.TexMods.size());
}

TLayerMod ReadTcMod(const Words& w) {
  TLayerMod mod;
  std::int32_t v = Lookup(Required(w, 1));
  // An unknown tcmod word becomes kTexModUnused. No case below reads parameters for it, and the
  // mod is still appended by the caller.
  if (v == -1) v = kTexModUnused;
  mod.Kind = Byte(v);
  switch (v) {
    case kTexModRotate:
      mod.Params[0] = Float(WordOrZero(w, 2));
      break;
    case kTexModScale:
    case kTexModScroll:
      mod.Params[0] = Float(WordOrZero(w, 2));
      mod.Params[1] = Float(WordOrZero(w, 3));
      break;
    case kTexModStretch:
      mod.Wave = ReadWave(w, 2);
      break;
    case kTexModTransform:  // all six numbers needed
      // Required is used here, so a transform with fewer than six numbers ends the shader.
      for (int k = 0; k < 6; ++k) mod.Params[k] = Float(Required(w, k + 2));
      break;
    case kTexModTurb:  // the base (word 2) is not used
      mod.Params[0] = 0;
      for (int k = 1; k <= 3; ++k) mod.Params[k] = Float(WordOrZero(w, k + 2));
      break;
  }
  return mod;
}

void ParseRGBGen(TLayer& stage, const Words& w) {
  TLayerMod gen;
  gen.Kind = Byte(Lookup(Required(w, 1)));
  const std::array<std::uint8_t, 4> white{255, 255, 255, 255};
  switch (gen.Kind) {
    case kRGBGenIdentityLighting:  // overbright grey
      stage.VertexColors = false;
      stage.Color = {128, 128, 128, 128};
      ColorShift(stage.Color, 5.0f);
      break;
    case kRGBGenWave:
      gen.Wave = ReadWave(w, 2);
      stage.VertexColors = false;
      stage.Color = white;
      break;
    case kRGBGenIdentity:
    case kRGBGenEntity:
    case kRGBGenOneMinusEntity:
      stage.VertexColors = false;
      stage.Color = white;
      break;
    case kRGBGenVertex:
    case kRGBGenOneMinusVertex:
    case kRGBGenLightingDiffuse:
      stage.VertexColors = true;
      break;
  }
  // The generator is recorded even when its kind matched no case and the stage colour was left as
  // it was.
  stage.RGBGens.push_back(gen);
  stage.RGBGenCount = static_cast<std::int32_t>(stage.RGBGens.size());
}

void ParseBlend(TShader& s, TLayer& stage, bool firstStage, const Words& w) {
  const std::string& mode = Required(w, 1);
  // Blending is assumed on and cleared only for the bumpmap and diffusemap stage markers.
  stage.Blend = true;
  if (mode == "bumpmap") {
    stage.BumpMapStage = true;
    stage.Blend = false;
  } else if (mode == "diffusemap") {
    stage.DiffuseMapStage = true;
    stage.Blend = false;
  } else if (mode == "add" || mode == "gl_add") {
    stage.BlendSrc = GL_ONE, stage.BlendDst = GL_ONE, stage.DepthWrite = false;
  } else if (mode == "filter") {
    stage.BlendSrc = GL_DST_COLOR, stage.BlendDst = GL_ZERO, stage.DepthWrite = false;
  } else if (mode == "blend") {
    stage.BlendSrc = GL_SRC_ALPHA, stage.BlendDst = GL_ONE_MINUS_SRC_ALPHA, stage.DepthWrite = false;
  } else if (w.size() > 2) {
    const std::int32_t src = Lookup(mode), dst = Lookup(w[2]);
    stage.BlendSrc = src, stage.BlendDst = dst, stage.DepthWrite = false;
  }
  // Only the first stage decides translucency. ONE, ZERO just copies the source, so blending is
  // turned off. The shader is translucent exactly when the destination factor is not zero: "add"
  // (ONE, ONE) is translucent, while "filter" (DST_COLOR, ZERO) is not.
  if (stage.Blend && firstStage) {
    if (stage.BlendSrc == GL_ONE && stage.BlendDst == GL_ZERO) stage.Blend = false;
    s.Translucent = stage.BlendDst != GL_ZERO;
  }
}

void ParseStageLine(TShader& s, TLayer& stage, bool firstStage, const Words& w) {
  const std::string& key = w[0];
  if (key == "depthfunc") {
    const std::int32_t v = Lookup(Required(w, 1));
    // An unknown depth function falls back to GL_LEQUAL.
    stage.DepthFunc = v == -1 ? GL_LEQUAL : v;
  } else if (key == "depthwrite") {
    // Order matters here: a blendfunc line after depthwrite sets Translucent again and turns
    // DepthWrite back off.
    if (firstStage && s.Translucent) s.Translucent = false;
    stage.DepthWrite = true;
  } else if (key == "map") {
    const std::string& first = Required(w, 1);
    const bool clamp = first == "clamp";
    // In "map clamp <image>", the image is word 2.
    const std::string& image = clamp ? Required(w, 2) : first;
    SetSingleImage(stage, image);
    if (clamp) stage.Clamp = true;
  } else if (key == "clampmap") {
    SetSingleImage(stage, Required(w, 1));
    stage.Clamp = true;
  } else if (key == "animmap") {
    // Required on word 1 runs first, so w.size() is at least 2 and the subtraction below cannot
    // wrap. For example, "animmap 10 a b c" gives FrameTime 100 and FrameCount 3, and counts above
    // 255 wrap in the byte.
    stage.AnimFrequency = Float(Required(w, 1));
    stage.FrameTime = FrameTimeOf(stage.AnimFrequency);
    stage.FrameCount = static_cast<std::uint8_t>(w.size() - 2);
    stage.Textures.clear();
    for (std::size_t i = 2; i < w.size(); ++i) stage.Textures.push_back(SlashToBackslash(w[i]));
  } else if (key == "alphafunc") {
    const std::int32_t v = Lookup(Required(w, 1));
    stage.AlphaFunc = v;
    stage.AlphaTest = true;
    stage.DepthWrite = false;
    // GL_GREATER tests against 0, and every other function tests against 0.5.
    stage.AlphaRef = v == GL_GREATER ? 0.0f : 0.5f;
  } else if (key == "alphagen") {
    // Only the five-word form ("alphagen wave <func> <base> <amplitude>") is read.
    if (w.size() == 5) stage.AlphaWave = ReadWave(w, 2);
  } else if (key == "rotate") {
    TLayerMod mod;
    mod.Params[0] = Float(Required(w, 1));
    mod.Kind = kTexModRotate;
    AddTexMod(stage, mod);
  } else if (key == "scale") {
    TLayerMod mod;
    mod.Params[0] = Float(Required(w, 1));
    mod.Params[1] = Float(Required(w, 2));
    mod.Kind = kTexModScale;
    AddTexMod(stage, mod);
  } else if (key == "tcmod") {
    AddTexMod(stage, ReadTcMod(w));
  } else if (key == "rgbgen") {
    ParseRGBGen(stage, w);
  } else if (key == "tcgen") {
    const std::int32_t v = Lookup(Required(w, 1));
    // An unknown word gives kTexGenNone instead of 255.
    stage.TexGen = v == -1 ? std::uint8_t{kTexGenNone} : Byte(v);
  } else if (key == "hsurface") {
    if (Required(w, 1) == "dynamic_texture") stage.Dynamic = true;
  } else if (key == "videomap") {
    SetSingleImage(stage, Required(w, 1));
    stage.Dynamic = true;
  } else if (key == "blendfunc" || key == "blend") {
    ParseBlend(s, stage, firstStage, w);
  }
}

}  // namespace

// Long on purpose: one flat pass over the body's lines and braces.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool TShaderManager::ParseShader(std::string_view name, std::string_view body) {
  // The shader is appended before parsing, so an exception leaves a partly filled TShader in
  // Shaders.
  Shaders.push_back(std::make_unique<TShader>());
  TShader& s = *Shaders.back();
  s.Name = SlashToBackslash(name);

  // Depth 1 is shader level and depth 2 is stage level. Lines deeper than that only move the depth
  // and are otherwise ignored.
  int depth = 1;  // the body starts inside the shader's own braces
  // Counts the stages opened so far. Stage lines go to Stages[opened - 1].
  int opened = 0;
  std::string accumulated;
  for (const std::string& raw : SplitLines(body)) {
    // The raw lines, with CRLF endings, are collected until the shader's closing brace stores them
    // in SourceText.
    accumulated += raw;
    accumulated += "\r\n";
    std::string line = CleanLine(raw);
    while (true) {
      if (line.starts_with("//")) break;
      if (line.starts_with('{')) {
        ++depth;
        // Only a brace that enters stage level opens a new stage.
        if (depth == 2) {
          ++opened;
          s.Stages.resize(opened);
        }
        if (line.size() <= 1) break;
        // The loop goes round again on the rest of the line.
        line = CleanLine(std::string_view(line).substr(1));  // "{ map x": the rest is a line of its own
        continue;
      }
      if (line.starts_with('}')) {
        --depth;
        // Leaving a stage publishes the number of stages opened so far.
        if (depth == 1) s.StageCount = opened;
        if (depth == 0) {
          s.SourceText = accumulated;
          accumulated.clear();
        }
        // Any text after a closing brace on the same line is dropped.
        break;
      }
      if (line.empty()) break;

      // The whole line is lowercased before splitting, so keywords and image names alike reach the
      // handlers in lowercase.
      const Words w = SplitWords(asciitext::Lower(line));
      try {
        // "sort decal" turns on PolygonOffset at any depth, and the sort handler then runs as
        // well.
        if (w[0] == "sort" && Required(w, 1) == "decal") s.PolygonOffset = true;
        if (w[0] == "polygonoffset") s.PolygonOffset = true;
        if (depth == 1)
          ParseShaderLine(s, w);
        else if (depth == 2 && opened > 0)
          ParseStageLine(s, s.Stages[opened - 1], opened == 1, w);
      } catch (const EShaderParseError& e) {
        // The cleaned line text is added to the message, then the exception is thrown again.
        throw EShaderParseError(std::string(e.what()) + " in line \"" + line + "\"");
      } catch (const EConvertError& e) {
        throw EShaderParseError(std::string(e.what()) + " in line \"" + line + "\"");
      }
      break;
    }
  }
  // The return value is always true; failures leave only through EShaderParseError.
  return true;
}
