// ShaderBuild: parses the shaders a level requires and loads their images through the manager's
// texture cache.
#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "GlobalUnits/AsciiText.h"
#include "materials/Kez_Shader_System.h"
#include "materials/Textures.h"
#include "platform/ContentSearch.h"
#include "platform/FileSystem.h"

namespace {

// The image extensions a shader may name; cut off image names so that one cache key serves them all.
constexpr std::string_view kImageExtensions[] = {".tga", ".jpg", ".dds", ".bmp"};

// Image name with "\" separators, lowercased, cut before the first image extension it contains.
std::string ImageBaseName(std::string_view name) {
  std::string n = asciitext::Lower(SlashToBackslash(name));
  for (std::string_view ext : kImageExtensions) {
    const auto at = n.find(ext);
    if (at != std::string::npos) n.erase(at);
  }
  return n;
}

}  // namespace

void TShaderManager::BuildRequiredShaders() {
  ParseRequiredShaders();
  LoadRequiredImages();
}

void TShaderManager::ParseRequiredShaders() {
  // Another game folder or archive mounted since the scripts were read: read them again.
  if (ScannedContent != platform::ContentGeneration()) {
    FindScriptFiles();
    LoadScriptFiles();
  }
  Shaders.clear();
  ClearErrors();
  FoundImages.clear();  // files may have come or gone since the last level
  if (SourceCount >= 1) {
    for (const std::string &name : RequiredShaders) {
      const int s = IndexOfSource(name);
      if (s < 0) continue;
      try {
        ParseShader(Sources[s].Name, Sources[s].Body);
      } catch (const EShaderParseError &e) {
        // The shader keeps what was parsed before the bad line; the level still loads.
        AddError(Count() - 1, Sources[s].Name, std::string("Error Parsing Shader: ") + e.what(), 0);
      }
    }
  }
}

void TShaderManager::LoadRequiredImages() {
  if (!Shaders.empty()) LoadAllTextures();
}

std::string TShaderManager::FindShaderImage(std::string_view name) const {
  const std::string base = ImageBaseName(name);
  if (base.empty() || !platform::IsSafeRelativeName(base)) return {};
  // A name not spelt as on disk costs a folder listing per extension: each name is looked up once.
  if (FoundImagesContent != platform::ContentGeneration()) {
    FoundImages.clear();
    FoundImagesContent = platform::ContentGeneration();
  }
  if (const auto known = FoundImages.find(base); known != FoundImages.end()) return known->second;
  std::string path;
  // The first existing image, preferring the kinds the loader ranks first.
  for (const char *ext : {".bmp", ".dds", ".tga", ".jpg"}) {
    const auto found = platform::FindContent(ContentRoot(), base + ext);
    if (found && platform::FileExists(*found)) {
      path = *found;
      break;
    }
  }
  FoundImages.emplace(base, path);
  return path;
}

std::uint32_t TShaderManager::LoadShaderTexture(std::string_view name, bool nearestMag, bool noMipmaps) {
  const std::string path = FindShaderImage(name);
  if (path.empty()) return 0;

  const std::string key = path.substr(0, path.size() - 4);
  if (TextureCache.Exists(key)) return static_cast<std::uint32_t>(TextureCache.GetValue(key));

  const std::uint32_t texture = LoadImageFile(path, nearestMag, noMipmaps);
  if (texture == 0) return 0;
  TextureCache.SetValue(key, static_cast<std::int32_t>(texture));
  return texture;
}

std::vector<TShaderManager::TWantedImage> TShaderManager::WantedImages() const {
  struct TWanted {
    std::string_view Name;
    bool NearestMag, NoMipmaps;
  };
  // The names LoadAllTextures and the sky box ask for, with their filters, in that order.
  std::vector<TWanted> wanted;
  for (const auto &shader : Shaders) {
    const TShader &s = *shader;
    wanted.push_back({s.EditorImage, s.NoPicmip, s.NoMipmaps});
    for (const std::string *map : {&s.BumpMap, &s.DiffuseMap, &s.SpecularMap})
      wanted.push_back({*map, false, true});
    for (int j = 0; j < s.StageCount && j < static_cast<int>(s.Stages.size()); ++j) {
      const TLayer &stage = s.Stages[j];
      if (stage.FrameCount == 0 || stage.Textures.empty()) continue;
      if (stage.BumpMapStage || stage.DiffuseMapStage) {
        // The bump source is cut from its addnormals(...) word when loaded; a plain name stays.
        wanted.push_back({stage.Textures[0], false, true});
        continue;
      }
      const int frames = std::min(
          {static_cast<int>(stage.FrameCount), static_cast<int>(stage.Textures.size()), kMaxStageTextures});
      for (int k = 0; k < frames; ++k)
        if (!stage.Textures[k].starts_with('$'))
          wanted.push_back({stage.Textures[k], s.NoPicmip, s.NoMipmaps});
    }
    if (s.IsSky && s.SkyMode == kSkyBox && s.SkyBoxNames.size() == 6)
      for (const std::string &name : s.SkyBoxNames) wanted.push_back({name, false, false});
  }
  std::vector<TWantedImage> images;
  for (const TWanted &w : wanted) {
    if (w.Name.empty() || w.Name.starts_with('$')) continue;
    std::string path = FindShaderImage(AddNormalsSource(w.Name));
    if (!path.empty()) images.push_back({std::move(path), w.NearestMag, w.NoMipmaps});
  }
  return images;
}

std::vector<std::string> TShaderManager::ImagesToLoad() const {
  std::vector<std::string> paths;
  for (TWantedImage &w : WantedImages()) {
    // Images loaded for an earlier level come from the caches, not from their files.
    if (TextureCache.Exists(w.Path.substr(0, w.Path.size() - 4)) ||
        ImageTextures.count(ImageKey(w.Path, w.NearestMag, w.NoMipmaps)))
      continue;
    paths.push_back(std::move(w.Path));
  }
  return paths;
}

int TShaderManager::ReleaseImagesNotUsedBy(const std::vector<std::string> &levelImages) {
  // The path cache hands an image to any filters that ask for it after the first: emptied, the
  // shaders of this level get the same textures as in a first open.
  TextureCache.Clear();
  if (!ReleaseUnusedImages) return 0;
  std::unordered_set<std::string> used;
  for (const std::string &path : levelImages)
    if (!path.empty()) used.insert(ImageKey(path, false, false));
  for (const TWantedImage &w : WantedImages()) used.insert(ImageKey(w.Path, w.NearestMag, w.NoMipmaps));
  std::vector<GLuint> released;
  for (auto entry = ImageTextures.begin(); entry != ImageTextures.end();) {
    if (entry->second.Life == TImageLife::PerLevel && !used.contains(entry->first)) {
      released.push_back(entry->second.Texture);
      entry = ImageTextures.erase(entry);
    } else {
      ++entry;
    }
  }
  if (!released.empty()) glDeleteTextures(static_cast<GLsizei>(released.size()), released.data());
  return static_cast<int>(released.size());
}

std::vector<std::uint32_t> TShaderManager::CachedTextures() const {
  // Every texture of the path cache is in the image cache too (LoadShaderTexture loads through it).
  std::vector<std::uint32_t> textures;
  for (const auto &[key, image] : ImageTextures) textures.push_back(image.Texture);
  return textures;
}

bool TShaderManager::HasImageFile(const std::string &path, bool nearestMag, bool noMipmaps) const {
  return ImageTextures.count(ImageKey(path, nearestMag, noMipmaps)) != 0;
}

std::string TShaderManager::ImageKey(const std::string &path, bool nearestMag, bool noMipmaps) {
  std::string key =
      std::filesystem::path(platform::NormalizeSeparators(path)).lexically_normal().generic_string();
  key += nearestMag ? "|n" : "|l";
  key += noMipmaps ? "1" : "m";
  return key;
}

std::uint32_t TShaderManager::LoadImageFile(const std::string &path, bool nearestMag, bool noMipmaps,
                                            TImageLife life) {
  std::string key = ImageKey(path, nearestMag, noMipmaps);
  if (const auto found = ImageTextures.find(key); found != ImageTextures.end()) {
    if (life == TImageLife::Run) found->second.Life = life;
    return found->second.Texture;
  }
  GLuint texture = 0;
  if (!LoadTexture(path, texture, nearestMag, noMipmaps) || texture == 0) return 0;
  ImageTextures.emplace(std::move(key), TCachedImage{texture, life});
  return texture;
}

// Long on purpose: the stage kinds and their fallbacks in the order a stage is resolved; to split per stage
// next.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void TShaderManager::LoadAllTextures() {
  for (int i = 0; i < Count(); ++i) {
    TShader &s = *Shaders[i];
    int loaded = 0;
    if (!s.EditorImage.empty())
      s.EditorImageTexture = LoadShaderTexture(s.EditorImage, s.NoPicmip, s.NoMipmaps);
    if (!s.BumpMap.empty()) s.BumpMapTexture = LoadShaderTexture(s.BumpMap, false, true);
    if (!s.DiffuseMap.empty()) s.DiffuseMapTexture = LoadShaderTexture(s.DiffuseMap, false, true);
    if (!s.SpecularMap.empty()) s.SpecularMapTexture = LoadShaderTexture(s.SpecularMap, false, true);

    // A material with only a diffuse map is drawn as one stage of that map.
    if (s.BumpMapTexture == 0 && s.StageCount < 1 && !s.DiffuseMap.empty()) {
      s.StageCount = 1;
      s.Stages.resize(1);
      s.Stages[0].FrameCount = 1;
      s.Stages[0].Textures = {s.DiffuseMap};
    }

    for (int j = 0; j < s.StageCount && j < static_cast<int>(s.Stages.size()); ++j) {
      TLayer &stage = s.Stages[j];
      if (stage.FrameCount == 0 || stage.Textures.empty()) continue;
      stage.HasTexture = false;
      if (stage.BumpMapStage) {
        s.BumpMap = AddNormalsSource(stage.Textures[0]);
        s.BumpMapTexture = LoadShaderTexture(s.BumpMap, false, true);
        continue;
      }
      if (stage.DiffuseMapStage) {
        s.DiffuseMap = stage.Textures[0];
        s.DiffuseMapTexture = LoadShaderTexture(s.DiffuseMap, false, true);
        continue;
      }
      // Frames past the texture slots (long animations) are not loaded.
      const int frames = std::min(
          {static_cast<int>(stage.FrameCount), static_cast<int>(stage.Textures.size()), kMaxStageTextures});
      for (int k = 0; k < frames; ++k) {
        const std::string &t = stage.Textures[k];
        if (!t.starts_with('$')) {
          stage.TextureIds[k] = LoadShaderTexture(t, s.NoPicmip, s.NoMipmaps);
          if (stage.TextureIds[k] == 0 && s.StageCount == 1) stage.TextureIds[k] = s.DiffuseMapTexture;
          if (stage.TextureIds[k] == 0)
            AddError(i, s.Name, "Error Loading Texture: " + t, j + 1);
          else
            ++loaded;
          stage.UsesBuiltinImage = false;
        } else {
          stage.UsesBuiltinImage = true;
          const std::uint8_t c = t == "$lightmap" ? 255 : 128;
          stage.Color = {c, c, c, c};
        }
        if (stage.TextureIds[k] != 0) stage.HasTexture = true;
        if (stage.RGBGenCount == 0) stage.Color = {255, 255, 255, 255};
      }
    }
    if (loaded == 0) AddError(i, s.Name, "Error No Textures Loaded", 0);
  }
}

void TShaderManager::ClearErrors() {
  Errors.Items.clear();
  Errors.Count = 0;
}

void TShaderManager::AddError(int shaderIndex, const std::string &shaderName, const std::string &message,
                              int stage) {
  Errors.Items.push_back(TShaderError{shaderIndex, stage, shaderName, message});
  Errors.Count = static_cast<std::int32_t>(Errors.Items.size());
}
