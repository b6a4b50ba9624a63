// Kez_Shader_System: the parsed shader model, the script line functions and the shader manager
// that finds, splits, parses and textures the shaders a level uses.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "GlobalUnits/Hashes.h"

// The numbers the shader model stores for the script's words. The byte fields below hold them as
// read (a number in the script is stored as it is), so they stay plain integers, not enum types.

// Wave functions (TWave::Func).
enum TWaveFunc : std::uint8_t {
  kWaveSin = 1,
  kWaveTriangle = 2,
  kWaveSquare = 3,
  kWaveSawtooth = 4,
  kWaveInverseSawtooth = 5,
  kWaveNoise = 6,
};

// Texture-coordinate modifiers (TLayerMod::Kind in TLayer::TexMods); 0 for an unknown word.
enum TTexModKind : std::uint8_t {
  kTexModUnused = 0,
  kTexModRotate = 1,
  kTexModScale = 2,
  kTexModScroll = 3,
  kTexModStretch = 4,
  kTexModTransform = 5,
  kTexModTurb = 6,
};

// Colour generators (TLayerMod::Kind in TLayer::RGBGens).
enum TRGBGenKind : std::uint8_t {
  kRGBGenIdentityLighting = 0,
  kRGBGenIdentity = 1,
  kRGBGenWave = 2,
  kRGBGenEntity = 3,
  kRGBGenOneMinusEntity = 4,
  kRGBGenVertex = 5,  // "vertex" and "exactvertex"
  kRGBGenOneMinusVertex = 6,
  kRGBGenLightingDiffuse = 7,
};

// Texture-coordinate generators (TLayer::TexGen); 0 for none.
enum TTexGenKind : std::uint8_t {
  kTexGenNone = 0,
  kTexGenEnvironment = 1,
  kTexGenBase = 2,
  kTexGenLightmap = 3,
  kTexGenVector = 4,
};

// Vertex deformations (TDeform::Kind).
enum TDeformKind : std::uint8_t {
  kDeformWave = 1,
  kDeformNormal = 2,
  kDeformBulge = 3,
  kDeformMove = 4,
  kDeformAutoSprite = 5,
  kDeformAutoSprite2 = 6,
};

// Drawing order (TShader::Sort): lower sorts first.
enum TShaderSort : std::uint8_t {
  kSortPortal = 1,
  kSortSky = 2,
  kSortOpaque = 3,
  kSortBanner = 6,
  kSortTranslucent = 7,  // "trans"
  kSortUnderwater = 8,
  kSortAdditive = 9,
  kSortNearest = 16,
};

// Sky kinds (TShader::SkyMode).
enum TSkyMode : std::int32_t {
  kNoSky = -1,
  kSkyWithoutBox = 1,  // "skyparms -", "full" or a number
  kSkyBox = 2,         // six box images named after the first word
};

// Face culling (TShader::Cull): GL_FRONT, GL_BACK, this for none, -1 for an unknown word.
constexpr std::int32_t kCullNone = 0;

// Surface flags (TShader::SurfaceFlags), one bit per "surfaceparm" word.
enum TSurfaceFlag : std::int32_t {
  kSurfaceHint = 1,
  kSurfaceAlphaShadow = 1 << 1,
  kSurfaceAreaPortal = 1 << 2,
  kSurfaceClusterPortal = 1 << 3,
  kSurfaceDoNotEnter = 1 << 4,
  kSurfaceFlesh = 1 << 5,
  kSurfaceFog = 1 << 6,
  kSurfaceLava = 1 << 7,
  kSurfaceMetalSteps = 1 << 8,
  kSurfaceNoDamage = 1 << 9,
  kSurfaceNoDlight = 1 << 10,
  kSurfaceNoDraw = 1 << 11,
  kSurfaceNoDrop = 1 << 12,
  kSurfaceNoImpact = 1 << 13,
  kSurfaceNoMarks = 1 << 14,
  kSurfaceNoLightmap = 1 << 15,
  kSurfaceNoSteps = 1 << 16,
  kSurfaceNonSolid = 1 << 17,
  kSurfaceOrigin = 1 << 18,
  kSurfacePlayerClip = 1 << 19,
  kSurfaceSlick = 1 << 20,
  kSurfaceSlime = 1 << 21,
  kSurfaceStructural = 1 << 22,
  kSurfaceTrans = 1 << 23,
  kSurfaceWater = 1 << 24,
  kSurfaceDetail = 1 << 25,
  kSurfaceNoMipmaps = 1 << 26,
  kSurfaceSky = 1 << 27,
};

// Wave of a deformation, texture modifier, colour or alpha generator.
struct TWave {
  std::uint8_t Func = 0;  // a TWaveFunc
  float Base = 0, Amplitude = 0, Phase = 0, Frequency = 0;
};

// One texture-coordinate modifier (Kind: a TTexModKind) or colour generator (Kind: a TRGBGenKind).
struct TLayerMod {
  std::uint8_t Kind = 0;
  std::array<float, 6> Params{};
  TWave Wave;
};

// One vertex deformation (Kind: a TDeformKind).
struct TDeform {
  std::uint8_t Kind = 0;
  std::array<float, 8> Params{};
};

// Number of animation frames that get a GL texture.
constexpr int kMaxStageTextures = 8;

// One stage of a shader: its images, blending, alpha test and generators. The member values are
// the defaults of a freshly opened stage.
struct TLayer {
  std::vector<std::string> Textures;                          // image names, one per animation frame
  std::array<std::uint32_t, kMaxStageTextures> TextureIds{};  // GL texture of each frame
  std::uint8_t FrameCount = 0;
  std::vector<TLayerMod> TexMods;
  std::int32_t TexModCount = 0;
  std::vector<TLayerMod> RGBGens;
  std::int32_t RGBGenCount = 0;
  float AnimFrequency = 0;     // frames per second
  std::int32_t FrameTime = 0;  // milliseconds per frame
  bool Blend = false;
  bool AlphaTest = false;
  bool DepthWrite = true;
  std::int32_t DepthFunc = GL_LEQUAL;
  std::int32_t BlendDst = GL_ONE_MINUS_SRC_ALPHA;
  std::int32_t BlendSrc = GL_SRC_ALPHA;
  std::int32_t AlphaFunc = GL_ALWAYS;
  float AlphaRef = 1.0f;
  TWave AlphaWave;
  bool UsesBuiltinImage = false;  // the last frame name began with "$"
  bool VertexColors = false;
  std::array<std::uint8_t, 4> Color{};  // R, G, B, A
  bool Clamp = false;
  std::uint8_t TexGen = kTexGenNone;  // a TTexGenKind
  bool Dynamic = false;               // the image changes at run time
  bool HasTexture = false;
  bool BumpMapStage = false;
  bool DiffuseMapStage = false;
};

// One parsed shader. The member values are the defaults of a shader before its body is read.
struct TShader {
  std::string Name;              // as in the script, "/" turned into "\"
  std::int32_t Cull = GL_FRONT;  // GL_BACK, kCullNone, or -1 for an unknown word
  std::string SourceText;
  std::int32_t SurfaceFlags = 0;  // TSurfaceFlag bits
  std::vector<TLayer> Stages;
  std::int32_t StageCount = 0;  // closed stages
  std::int32_t DeformCount = 0;
  std::string EditorImage;
  std::uint32_t EditorImageTexture = 0;
  bool NoMipmaps = false;
  bool NoPicmip = false;
  bool IsSky = false;
  std::vector<TDeform> Deforms;
  std::array<float, 4> FogColor{};  // R, G, B, A
  float FogDistance = 0;            // level units
  bool IsFog = false;
  std::uint8_t Sort = kSortOpaque;  // a TShaderSort
  bool Translucent = false;         // the first stage blends with what is already drawn
  bool NonOpaque = false;
  std::int32_t SkyMode = kNoSky;              // a TSkyMode
  std::vector<std::string> SkyBoxNames;       // _rt, _lf, _ft, _bk, _up, _dn
  std::vector<std::uint32_t> SkyBoxTextures;  // GL textures of SkyBoxNames, set by the level loader
  bool PolygonOffset = false;
  std::string BumpMap;
  std::string SpecularMap;
  std::string DiffuseMap;
  std::uint32_t BumpMapTexture = 0;
  std::uint32_t SpecularMapTexture = 0;
  std::uint32_t DiffuseMapTexture = 0;
};

// Line and word functions shared by the script splitter and the parser.

// Trims, turns tabs into spaces and cuts the line at the first "//" or "#".
std::string CleanLine(std::string_view line);
// Words separated by spaces; no empty words.
std::vector<std::string> SplitWords(std::string_view line);
// True for a non-empty word of the digits 0 to 9 only.
bool IsAllDigits(std::string_view word);
std::string SlashToBackslash(std::string_view name);
// The word at index, or "0" when index is outside the list.
std::string WordOrZero(const std::vector<std::string>& words, int index);
// For "addnormals(a,heightmap(b,4))" the first image name "a"; any other word unchanged.
std::string AddNormalsSource(std::string_view word);
// Brightens R, G, B (Color[3] untouched) by factor, then rescales so no channel exceeds 255.
void ColorShift(std::array<std::uint8_t, 4>& color, float factor);
// Cleans the lines of a script file: drops material "table" lines and puts the "{" of a header
// written as "name {" on a line of its own.
std::vector<std::string> NormalizeScript(const std::vector<std::string>& lines);
// Splits text at CR, LF and CR LF.
std::vector<std::string> SplitLines(std::string_view text);

// A shader line the parser cannot read: a keyword missing a required word, or a digit-led word
// that is no integer.
class EShaderParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of one shader as cut from its script file, not yet parsed.
struct TShaderSrc {
  std::string Name;       // header line, "/" as "\", "{" and trailing spaces removed
  std::string Body;       // lines between the outer braces, joined with CR
  std::string FileTitle;  // script file name without folder and extension, lowercased
};

struct TShaderError {
  std::int32_t ShaderIndex = 0;  // index in the manager's collection
  std::int32_t Stage = 0;        // from 1; 0 for the whole shader
  std::string ShaderName;
  std::string Message;
};

struct TShaderErrors {
  std::vector<TShaderError> Items;
  std::int32_t Count = 0;
};

// Finds every script file once, splits it into shader sources, and per level parses the shaders
// the level requires and loads their images through a texture cache kept for the whole run.
class TShaderManager {
 public:
  // Discovers and splits the scripts under baseDirectory (scripts/*.shader, shaders/*.shader,
  // materials/*.mtr; a file name found first hides later ones). Unreadable files are reported.
  explicit TShaderManager(std::string_view baseDirectory);
  TShaderManager(const TShaderManager&) = delete;
  TShaderManager& operator=(const TShaderManager&) = delete;

  // Shaders of the last build.
  int Count() const { return static_cast<int>(Shaders.size()); }
  // Raises std::out_of_range for an index outside 0 .. Count() - 1.
  TShader& GetShader(int index);
  const TShader& GetShader(int index) const;

  // Registers a texture name of the level (extension cut, "\" separators, lowercased).
  void RequireShader(std::string_view name);
  // Forgets the names of the previous level.
  void ClearRequiredShaders() { RequiredShaders.clear(); }
  // Parses every required shader that has a source and loads its images. A shader whose text
  // cannot be read keeps what was parsed and is recorded in Errors.
  void BuildRequiredShaders();
  // The two halves of BuildRequiredShaders: parsing (no GL) and loading the images.
  void ParseRequiredShaders();
  void LoadRequiredImages();
  // Image files (full paths) that LoadRequiredImages and the parsed sky boxes will load, in that
  // order, without those loaded before: what a level's open can decode ahead.
  std::vector<std::string> ImagesToLoad() const;
  // True when LoadImageFile has that file with those filters already.
  bool HasImageFile(const std::string& path, bool nearestMag, bool noMipmaps) const;
  // Collection index of the shader of that name (ASCII case ignored, no other conversion); -1.
  int IndexOfShader(std::string_view name) const;
  // First source of that name (extension cut, "/" as "\", case ignored); -1.
  int IndexOfSource(std::string_view name) const;
  // GL texture of an image below the content folder, by name with or without extension; 0 when
  // there is none. Loaded images are cached by path for the whole run.
  std::uint32_t LoadShaderTexture(std::string_view name, bool nearestMag, bool noMipmaps);
  // How long a cached image lives: until a level open that does not use it (level textures and
  // shader images), or for the whole run (the program's own meshes and logo strip, which outlive
  // levels and are not known before a level's entities spawn).
  enum class TImageLife { PerLevel, Run };
  // GL texture of one image file (a full path), loaded once per file and filter flags: level
  // textures and shader stages that name the same file share it. 0 when the file does not load; a
  // failure is not remembered, so the file is tried (and reported) again next time. Loading an
  // image again with TImageLife::Run keeps it for the run.
  std::uint32_t LoadImageFile(const std::string& path, bool nearestMag, bool noMipmaps,
                              TImageLife life = TImageLife::PerLevel);
  // A level open, after ParseRequiredShaders and before any upload: deletes the GL textures of
  // cached level-life images that neither levelImages (the level's texture files, default
  // filters) nor the parsed shaders will ask for, so the software GL hands their storage to the
  // new textures instead of faulting in fresh pages (oa_thor opens about 40 % faster after
  // another level). Images the level uses again keep their textures. The path cache is emptied,
  // so shader images resolve as in a first open. Returns how many textures were deleted.
  int ReleaseImagesNotUsedBy(const std::vector<std::string>& levelImages);
  // Every GL texture the caches hold, each once.
  std::vector<std::uint32_t> CachedTextures() const;
  // False keeps every image for the whole run, as opens did before (benchmarks compare both).
  bool ReleaseUnusedImages = true;
  // Appends one shader parsed from body to the collection; raises EShaderParseError on a line it
  // cannot read, leaving the shader with what was parsed before that line.
  bool ParseShader(std::string_view name, std::string_view body);

  std::vector<std::string> ScriptFiles;      // full paths, in discovery order
  std::vector<std::string> RequiredShaders;  // lowercase, sorted, unique
  TIntegerHash TextureCache;                 // image path without extension -> GL texture
  std::string BaseDirectory;                 // ends with a separator
  std::vector<TShaderSrc> Sources;
  std::int32_t SourceCount = 0;
  TShaderErrors Errors;              // problems of the last build
  std::uint64_t ScannedContent = 0;  // the content search path's generation the scripts come from

 private:
  void FindScriptFiles();
  void SearchScriptFolders(const std::string& root, std::vector<std::string>& taken);
  bool FindScripts(std::string_view mask, const std::string& folder, std::vector<std::string>& taken);
  void LoadScriptFiles();
  void LoadScriptFile(const std::string& fileName);
  void LoadAllTextures();
  void ClearErrors();
  void AddError(int shaderIndex, const std::string& shaderName, const std::string& message, int stage);
  std::string ContentRoot() const;
  // The readable path of an image name as LoadShaderTexture finds it; empty when there is none.
  std::string FindShaderImage(std::string_view name) const;
  static std::string ImageKey(const std::string& path, bool nearestMag, bool noMipmaps);
  struct TWantedImage {
    std::string Path;
    bool NearestMag, NoMipmaps;
  };
  // The image files LoadRequiredImages and the parsed sky boxes ask for, with their filters, in
  // that order (repeats included).
  std::vector<TWantedImage> WantedImages() const;

  struct TCachedImage {
    std::uint32_t Texture = 0;
    TImageLife Life = TImageLife::PerLevel;
  };
  std::vector<std::unique_ptr<TShader>> Shaders;
  std::unordered_map<std::string, TCachedImage> ImageTextures;  // normalised path + flags -> GL texture
  // Image name (as ImageBaseName gives it) -> path found, "" for none; for one level's build.
  mutable std::unordered_map<std::string, std::string> FoundImages;
  mutable std::uint64_t FoundImagesContent = 0;  // the content generation FoundImages belongs to
};

// Cuts the extension and turns "/" into "\".
std::string NormalizeShaderName(std::string_view name);

// The program's one shader manager, created at start-up.
extern std::unique_ptr<TShaderManager> ShaderManager;
