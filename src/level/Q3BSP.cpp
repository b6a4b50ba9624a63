// Level file loader: reads the lumps the engine uses, checks every offset and index against the
// bytes read, converts to the engine's axes and resolves the texture names to images.
#include "level/Q3BSP.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "GlobalUnits/AsciiText.h"
#include "GlobalUnits/ByteReader.h"
#include "GlobalUnits/Kez_Global.h"
#include "level/BspFormat.h"
#include "level/Kez_SkyBox.h"
#include "level/LevelContent.h"
#include "level/LevelImports.h"
#include "level/LevelLook.h"
#include "level/LevelLookRender.h"
#include "materials/ImagePrefetch.h"
#include "materials/Kez_Shader_System.h"
#include "materials/Textures.h"
#include "platform/ContentSearch.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/MessageBox.h"

TQuake3BSP Level;
int SkyTextureIndex = -1;
std::vector<TBSPVertex> DrawVertices;

namespace {

using namespace bspfile;

// Real levels are a few MiB (the largest OpenArena level, 10 MB); anything much larger is not
// one, and reading it whole could exhaust memory.
constexpr std::uint64_t kMaxLevelFileBytes = std::uint64_t{256} << 20;

struct TBSPLump {
  std::int32_t Offset = 0;  // bytes from the start of the file
  std::int32_t Length = 0;  // bytes
};

const char* LumpName(int lump) {
  switch (lump) {
    case kEntities:
      return "entities";
    case kTextures:
      return "textures";
    case kModels:
      return "models";
    case kVertices:
      return "vertices";
    case kMeshVerts:
      return "mesh vertices";
    case kFaces:
      return "faces";
    default:
      return "unknown";
  }
}

// Length / recordSize rounded to the nearest integer, halves to even (so 1.5 -> 2 and 2.5 -> 2).
std::int64_t RecordCount(std::int64_t length, int recordSize) {
  const std::int64_t whole = length / recordSize, rest = length % recordSize;
  if (2 * rest > recordSize || (2 * rest == recordSize && whole % 2 == 1)) return whole + 1;
  return whole;
}

bool IsFinite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// File axes (z up) to the engine's (y up): (x, y, z) -> (x, z, -y).
TVector3 ToEngineAxes(const TVector3& v) { return {v.x, v.z, -v.y}; }

// The magic as text for a message; bytes that are not printable show as "?".
std::string PrintableTag(const char (&magic)[4]) {
  std::string tag;
  for (char c : magic) tag += (c >= 32 && c < 127) ? c : '?';
  return tag;
}

// A file size for a message: whole GiB, MiB or bytes.
std::string SizeText(std::uint64_t bytes) {
  if (bytes >= (std::uint64_t{1} << 30)) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (std::uint64_t{1} << 20)) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

class LevelReader {
 public:
  LevelReader(TQuake3BSP& level, const platform::Bytes& bytes, std::string_view fileName)
      : level_(level), file_(bytes), fileName_(platform::FileNameOf(fileName)) {}

  // Fills the record; false with Error() set when the file is refused or damaged.
  bool Read() {
    if (!(ReadHeader() && ReadEntities() && ReadLumps() && CheckFaces() && CheckModels())) return false;
    ReadLookLumps();
    ReadVisibilityLumps();
    return true;
  }
  // The message for the user when Read failed.
  const std::string& Error() const { return error_; }
  // The texture names exactly as stored (case and "/" untouched), for finding their images.
  const std::vector<std::string>& StoredTextureNames() const { return storedTextureNames_; }

 private:
  // A damaged file: what is wrong, after the file's name.
  bool Fail(const std::string& problem) {
    error_ = "The level " + fileName_ + " is damaged: " + problem;
    return false;
  }

  bool ReadHeader() {
    char magic[kMagicSize] = {};
    std::int32_t version = 0;
    if (!file_.Read(0, magic) || !file_.Read(kMagicSize, version))
      return Fail("it is too short to be a level (" + std::to_string(file_.Size()) + " bytes).");
    if (std::memcmp(magic, "IBSP", 4) == 0 && (version == 46 || version == 47))
      layout_ = &kIbspLayout;
    else if (std::memcmp(magic, "RBSP", 4) == 0 && version == 1)
      layout_ = &kRbspLayout;
    if (!layout_) {
      error_ =
          "Wrong header information! Tag: " + PrintableTag(magic) + " Version: " + std::to_string(version) +
          "\nThe file " + fileName_ +
          " is not a Quake 3 level: a level begins with IBSP and version 46 or 47, or RBSP and version 1.";
      return false;
    }
    for (int i = 0; i < layout_->lumpCount; ++i) {
      if (!file_.Read(kLumpDirectoryAt + i * kLumpEntrySize, lumps_[i]))
        return Fail("it ends inside its lump directory (" + std::to_string(file_.Size()) + " bytes).");
    }
    return true;
  }

  // The byte range [first, first + count * recordSize) of a lump must lie in the file. The count
  // comes from the rounded lump length, so it may reach a little past the lump's own end.
  bool CheckLump(int lump, std::int64_t count, int recordSize) {
    const TBSPLump& l = lumps_[lump];
    if (l.Offset < 0 || l.Length < 0 || !file_.Holds(l.Offset, count * recordSize)) return LumpOutside(lump);
    // The older layout has always been read with rounded counts; an RBSP lump that is no whole
    // number of its records means the file is not laid out as it claims.
    if (layout_->wholeRecords && l.Length % recordSize != 0)
      return Fail("lump " + std::to_string(lump) + " (" + LumpName(lump) + ") of " +
                  std::to_string(l.Length) + " bytes is not a whole number of " + std::to_string(recordSize) +
                  "-byte records.");
    return true;
  }

  // A lump whose records do not all lie in the file.
  bool LumpOutside(int lump) {
    const TBSPLump& l = lumps_[lump];
    return Fail("lump " + std::to_string(lump) + " (" + LumpName(lump) + ") at offset " +
                std::to_string(l.Offset) + " with length " + std::to_string(l.Length) +
                " does not fit in the file of " + std::to_string(file_.Size()) + " bytes.");
  }

  bool ReadEntities() {
    const TBSPLump& l = lumps_[kEntities];
    if (!CheckLump(kEntities, l.Length, 1)) return false;
    const std::optional<std::string_view> text = file_.Text(l.Offset, l.Length);
    if (!text) return LumpOutside(kEntities);
    ParseEntities(level_, *text);
    return true;
  }

  // Record index of a lump of recordSize-byte records; nothing when it does not lie in the file.
  std::optional<TByteReader> LumpRecord(int lump, std::int64_t index, int recordSize) const {
    return file_.Record(lumps_[lump].Offset, index, recordSize);
  }

  // Reads one vertex record of the file's layout into the record's own 44-byte form.
  bool ReadVertex(const TByteReader& record, TBSPVertex& v) const {
    return record.Read(0, v.Position) && record.Read(12, v.TexCoord) && record.Read(20, v.LightmapCoord) &&
           record.Read(layout_->vertexNormalAt, v.Normal) && record.Read(layout_->vertexColorAt, v.Color);
  }

  // Reads one face record of the file's layout into the record's own 104-byte form.
  bool ReadFace(const TByteReader& record, TBSPFace& f) const {
    std::int32_t head[7];  // texture, effect, type, first vertex, vertices, first mesh vertex, count
    if (!record.Read(0, head)) return false;
    f.Texture = head[0];
    f.Effect = head[1];
    f.FaceType = head[2];
    f.FirstVertex = head[3];
    f.VertexCount = head[4];
    f.FirstMeshVert = head[5];
    f.MeshVertCount = head[6];
    const std::int64_t rest = layout_->faceLightmapSizeAt;
    return record.Read(layout_->faceLightmapAt, f.LightmapIndex) &&
           record.Read(layout_->faceLightmapXAt, f.LightmapStart[0]) &&
           record.Read(layout_->faceLightmapYAt, f.LightmapStart[1]) && record.Read(rest, f.LightmapSize) &&
           record.Read(rest + 8, f.LightmapOrigin) && record.Read(rest + 20, f.LightmapVectors) &&
           record.Read(rest + 44, f.Normal) && record.Read(rest + 56, f.PatchSize);
  }

  bool ReadLumps() {
    const int vertexSize = layout_->vertexSize, faceSize = layout_->faceSize;
    const std::int64_t vertexCount = RecordCount(lumps_[kVertices].Length, vertexSize);
    const std::int64_t faceCount = RecordCount(lumps_[kFaces].Length, faceSize);
    const std::int64_t meshVertCount = RecordCount(lumps_[kMeshVerts].Length, kMeshVertRecordSize);
    const std::int64_t modelCount = RecordCount(lumps_[kModels].Length, kModelRecordSize);
    const std::int64_t textureCount = RecordCount(lumps_[kTextures].Length, kTextureRecordSize);
    if (!CheckLump(kVertices, vertexCount, vertexSize) || !CheckLump(kFaces, faceCount, faceSize) ||
        !CheckLump(kMeshVerts, meshVertCount, kMeshVertRecordSize) ||
        !CheckLump(kModels, modelCount, kModelRecordSize) ||
        !CheckLump(kTextures, textureCount, kTextureRecordSize))
      return false;

    level_.VertexCount = static_cast<int>(vertexCount);
    level_.Vertices.resize(vertexCount);
    for (std::int64_t i = 0; i < vertexCount; ++i) {
      TBSPVertex& v = level_.Vertices[i];
      const std::optional<TByteReader> record = LumpRecord(kVertices, i, vertexSize);
      if (!record || !ReadVertex(*record, v)) return LumpOutside(kVertices);
      if (!IsFinite(v.Position))
        return Fail("vertex " + std::to_string(i) + " has a position that is not a finite number.");
      v.Position = ToEngineAxes(v.Position);
      v.TexCoord[1] = 1 - v.TexCoord[1];
    }

    level_.MeshVertCount = static_cast<int>(meshVertCount);
    level_.MeshVerts.resize(meshVertCount);
    if (!file_.ReadArray(lumps_[kMeshVerts].Offset, std::span(level_.MeshVerts)))
      return LumpOutside(kMeshVerts);

    level_.FaceCount = static_cast<int>(faceCount);
    level_.Faces.resize(faceCount);
    for (std::int64_t i = 0; i < faceCount; ++i) {
      const std::optional<TByteReader> record = LumpRecord(kFaces, i, faceSize);
      if (!record || !ReadFace(*record, level_.Faces[i])) return LumpOutside(kFaces);
    }

    level_.TextureCount = static_cast<int>(textureCount);
    level_.LevelTextures.resize(textureCount);
    storedTextureNames_.resize(textureCount);
    for (std::int64_t i = 0; i < textureCount; ++i) {
      const std::optional<TByteReader> record = LumpRecord(kTextures, i, kTextureRecordSize);
      const std::optional<std::string_view> stored =
          record ? record->Text(0, kTextureNameSize) : std::nullopt;
      if (!stored) return LumpOutside(kTextures);
      std::string_view name = *stored;
      name = name.substr(0, std::min(name.find('\0'), name.size()));
      storedTextureNames_[i] = std::string(name);
      std::string lowered = asciitext::Lower(name);
      std::replace(lowered.begin(), lowered.end(), '/', '\\');
      level_.LevelTextures[i].Name = std::move(lowered);
      if (!record->Read(kTextureNameSize, level_.LevelTextures[i].SurfaceFlags) ||
          !record->Read(kTextureNameSize + 4, level_.LevelTextures[i].Contents))
        return LumpOutside(kTextures);
    }

    level_.ModelCount = static_cast<int>(modelCount);
    level_.Models.resize(modelCount);
    for (std::int64_t i = 0; i < modelCount; ++i) {
      TBSPModel& m = level_.Models[i];
      const std::optional<TByteReader> record = LumpRecord(kModels, i, kModelRecordSize);
      if (!record || !record->Read(0, m)) return LumpOutside(kModels);
      if (!IsFinite(m.Mins) || !IsFinite(m.Maxs))
        return Fail("model " + std::to_string(i) + " has bounds that are not finite numbers.");
      m.Mins = ToEngineAxes(m.Mins);
      m.Maxs = ToEngineAxes(m.Maxs);
      // -y turns the file's y order around; keep Mins <= Maxs on the axes the conversion touched.
      if (m.Mins.y > m.Maxs.y) std::swap(m.Mins.y, m.Maxs.y);
      if (m.Mins.z > m.Maxs.z) std::swap(m.Mins.z, m.Maxs.z);
    }
    return true;
  }

  // Every face's vertices, mesh vertices and texture must exist: drawing and collision index
  // them without further checks.
  bool CheckFaces() {
    const std::int64_t vertices = level_.VertexCount, meshVerts = level_.MeshVertCount;
    for (int i = 0; i < level_.FaceCount; ++i) {
      const TBSPFace& f = level_.Faces[i];
      const auto face = [i] { return "face " + std::to_string(i); };
      if (f.Texture < 0 || f.Texture >= level_.TextureCount)
        return Fail(face() + " uses texture " + std::to_string(f.Texture) + ", but the level has " +
                    std::to_string(level_.TextureCount) + ".");
      if (f.VertexCount < 0 ||
          (f.VertexCount > 0 &&
           (f.FirstVertex < 0 || std::int64_t{f.FirstVertex} + f.VertexCount > vertices)))
        return Fail(face() + " uses vertices " + std::to_string(f.FirstVertex) + " to " +
                    std::to_string(std::int64_t{f.FirstVertex} + f.VertexCount - 1) + ", but the level has " +
                    std::to_string(vertices) + ".");
      if (f.MeshVertCount < 0 ||
          (f.MeshVertCount > 0 &&
           (f.FirstMeshVert < 0 || std::int64_t{f.FirstMeshVert} + f.MeshVertCount > meshVerts)))
        return Fail(face() + " uses mesh vertices " + std::to_string(f.FirstMeshVert) + " to " +
                    std::to_string(std::int64_t{f.FirstMeshVert} + f.MeshVertCount - 1) +
                    ", but the level has " + std::to_string(meshVerts) + ".");
      for (int k = 0; k < f.MeshVertCount; ++k) {
        const std::int64_t vertex = std::int64_t{f.FirstVertex} + level_.MeshVerts[f.FirstMeshVert + k];
        if (vertex < 0 || vertex >= vertices)
          return Fail(face() + " refers to vertex " + std::to_string(vertex) + ", but the level has " +
                      std::to_string(vertices) + ".");
      }
    }
    return true;
  }

  bool CheckModels() {
    for (int i = 0; i < level_.ModelCount; ++i) {
      const TBSPModel& m = level_.Models[i];
      if (m.FirstFace < 0 || m.FaceCount < 0 || std::int64_t{m.FirstFace} + m.FaceCount > level_.FaceCount)
        return Fail("model " + std::to_string(i) + " uses faces " + std::to_string(m.FirstFace) + " to " +
                    std::to_string(std::int64_t{m.FirstFace} + m.FaceCount - 1) + ", but the level has " +
                    std::to_string(level_.FaceCount) + ".");
    }
    return true;
  }

  // Whole records of a lump that lie in the file; 0 when the lump does not.
  std::int64_t WholeRecords(int lump, int recordSize) const {
    const TBSPLump& l = lumps_[lump];
    if (lump >= layout_->lumpCount || !file_.Holds(l.Offset, l.Length)) return 0;
    return l.Length / recordSize;
  }

  // The lumps only the look switches use: lightmaps, planes, brushes and their sides. The plain
  // look never needs them, so a damaged one loses its records (or the brushes that refer to
  // them) instead of refusing the level.
  void ReadLookLumps() {
    const std::int64_t pages = WholeRecords(kLightmaps, kLightmapRecordSize);
    if (const auto bytes = file_.Text(lumps_[kLightmaps].Offset, pages * kLightmapRecordSize);
        bytes && pages > 0) {
      level_.LightmapCount = static_cast<int>(pages);
      level_.Lightmaps.assign(bytes->begin(), bytes->end());
    }

    const std::int64_t planes = WholeRecords(kPlanes, kPlaneRecordSize);
    for (std::int64_t i = 0; i < planes; ++i) {
      TBSPPlane plane;
      const std::optional<TByteReader> record = LumpRecord(kPlanes, i, kPlaneRecordSize);
      if (!record || !record->Read(0, plane.Normal) || !record->Read(12, plane.Distance) ||
          !IsFinite(plane.Normal) || !std::isfinite(plane.Distance))
        plane = TBSPPlane{};                      // the brushes that use it enclose nothing
      plane.Normal = ToEngineAxes(plane.Normal);  // a turn of the axes keeps the distance
      level_.Planes.push_back(plane);
    }

    const std::int64_t sides = WholeRecords(kBrushSides, layout_->brushSideSize);
    for (std::int64_t i = 0; i < sides; ++i) {
      TBSPBrushSide side;
      const std::optional<TByteReader> record = LumpRecord(kBrushSides, i, layout_->brushSideSize);
      if (!record || !record->Read(0, side.Plane) || !record->Read(4, side.Texture)) side.Plane = -1;
      level_.BrushSides.push_back(side);
    }

    const std::int64_t brushes = WholeRecords(kBrushes, kBrushRecordSize);
    for (std::int64_t i = 0; i < brushes; ++i) {
      TBSPBrush brush;
      const std::optional<TByteReader> record = LumpRecord(kBrushes, i, kBrushRecordSize);
      if (!record || !record->Read(0, brush.FirstSide) || !record->Read(4, brush.SideCount) ||
          !record->Read(8, brush.Texture) || !BrushIsWhole(brush))
        brush.SideCount = 0;  // kept, so model brush ranges still count right
      level_.Brushes.push_back(brush);
    }
  }

  bool BrushIsWhole(const TBSPBrush& brush) const {
    const auto sides = static_cast<std::int64_t>(level_.BrushSides.size());
    if (brush.Texture < 0 || brush.Texture >= level_.TextureCount || brush.FirstSide < 0 ||
        brush.SideCount < 0 || std::int64_t{brush.FirstSide} + brush.SideCount > sides)
      return false;
    for (int k = 0; k < brush.SideCount; ++k) {
      const std::int32_t plane = level_.BrushSides[brush.FirstSide + k].Plane;
      if (plane < 0 || plane >= static_cast<std::int64_t>(level_.Planes.size())) return false;
    }
    return true;
  }

  // The culling's lumps never refuse the level: without them every face is drawn.
  void ReadVisibilityLumps() {
    std::array<TLumpRange, kMaxLumpCount> lumps{};
    for (int i = 0; i < layout_->lumpCount; ++i) lumps[i] = {lumps_[i].Offset, lumps_[i].Length};
    level_.Visibility = ReadLevelVisibility(file_, lumps, level_);
  }

  TQuake3BSP& level_;
  TByteReader file_;
  std::string fileName_;
  std::vector<std::string> storedTextureNames_;
  const Layout* layout_ = nullptr;  // set by ReadHeader
  TBSPLump lumps_[kMaxLumpCount] = {};
  std::string error_;
};

// Scratch space for the largest face: every vertex, or more when a face has more mesh vertices.
void SizeDrawVertices(const TQuake3BSP& level) {
  std::size_t size = level.Vertices.size();
  for (const TBSPFace& f : level.Faces) size = std::max(size, static_cast<std::size_t>(f.MeshVertCount));
  DrawVertices.assign(size, TBSPVertex{});
}

// The level's extent decides the sky box size and how far the view reaches.
void FitViewToWorld(const TQuake3BSP& level) {
  if (level.Models.empty()) return;
  const TBSPModel& world = level.Models[0];
  WorldSize =
      std::max({world.Maxs.x - world.Mins.x, world.Maxs.y - world.Mins.y, world.Maxs.z - world.Mins.z});
  // Truncated as a float: a damaged file's bounds can lie beyond every integer type.
  FarPlane = std::trunc(3 * WorldSize);
  // The view reaches the new far plane from the next frame.
  if (GLReady && LevelImports.ReapplyProjection) LevelImports.ReapplyProjection();
}

// Each texture's image file: <name as stored>.jpg, else .tga, below BaseDir and then in the
// content search path; empty for none. Names that would lead outside the content find nothing.
std::vector<std::string> FindLevelTextureImages(const std::vector<std::string>& storedNames) {
  std::vector<std::string> paths(storedNames.size());
  for (std::size_t k = 0; k < storedNames.size(); ++k) {
    for (const char* extension : {".jpg", ".tga"}) {
      const std::optional<std::string> path = platform::FindContent(BaseDir, storedNames[k] + extension);
      if (path && platform::FileExists(*path)) {
        paths[k] = *path;
        break;
      }
    }
  }
  return paths;
}

// The files of `paths` that will be decoded for this level (not those loaded for an earlier one).
std::vector<std::string> ImagesNotLoaded(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& path : paths)
    if (!path.empty() && !(ShaderManager && ShaderManager->HasImageFile(path, false, false)))
      out.push_back(path);
  return out;
}

// Each texture's image (Id stays 0 without one). Images go through the shader manager's image
// cache, so a file that is also a shader stage (with the same filters) is decoded and uploaded
// once, and a level opened again reuses its textures.
void LoadLevelTextures(TQuake3BSP& level, const std::vector<std::string>& imagePaths) {
  for (std::size_t k = 0; k < level.LevelTextures.size() && k < imagePaths.size(); ++k) {
    const std::string& path = imagePaths[k];
    if (path.empty()) continue;
    GLuint id = 0;
    if (ShaderManager)
      id = ShaderManager->LoadImageFile(path, false, false);
    else if (!LoadTexture(path, id, false, false))
      id = 0;
    if (id != 0) level.LevelTextures[k].Id = id;
  }
}

// Registers the level's texture names with the shader manager and parses their shaders (no images
// yet: those load in SetUpShaders).
void ParseLevelShaders(const TQuake3BSP& level) {
  if (!ShaderManager) return;
  ShaderManager->ClearRequiredShaders();
  for (const TTexture& texture : level.LevelTextures) ShaderManager->RequireShader(texture.Name);
  ShaderManager->ParseRequiredShaders();
}

// Loads the parsed shaders' images and gives each texture its shader. A sky shader whose six box
// images all load becomes the sky box.
void SetUpShaders(TQuake3BSP& level) {
  if (!ShaderManager) return;
  ShaderManager->LoadRequiredImages();

  for (std::size_t k = 0; k < level.LevelTextures.size(); ++k) {
    TTexture& texture = level.LevelTextures[k];
    texture.ShaderIndex = ShaderManager->IndexOfShader(texture.Name);
    if (texture.ShaderIndex < 0) continue;
    TShader& shader = ShaderManager->GetShader(texture.ShaderIndex);
    if (!shader.IsSky || shader.SkyMode != kSkyBox || shader.SkyBoxNames.size() != 6) continue;
    std::array<std::uint32_t, 6> faces{};
    shader.SkyBoxTextures.assign(6, 0);
    for (std::size_t i = 0; i < 6; ++i)
      faces[i] = shader.SkyBoxTextures[i] =
          ShaderManager->LoadShaderTexture(shader.SkyBoxNames[i], false, false);
    // Without all six images the sky faces keep their own texture rather than a blank box.
    if (std::find(faces.begin(), faces.end(), 0u) != faces.end()) continue;
    SkyTextureIndex = static_cast<int>(k);
    if (SkyBox) SkyBox->SetFaceTextures(faces);
  }
}

// The level's images and shaders. With decode threads, the image files are decoded on workers
// while this thread parses the shaders and uploads, in the order of a serial load.
void LoadLevelImages(TQuake3BSP& level, const std::vector<std::string>& storedNames) {
  const std::vector<std::string> imagePaths = FindLevelTextureImages(storedNames);
  TImagePrefetch prefetch(DecodeThreadCount());
  prefetch.Add(ImagesNotLoaded(imagePaths));
  const TImagePrefetchScope active(prefetch);
  ParseLevelShaders(level);
  // The previous level's images that this one does not use go before the uploads: the software GL
  // gives their storage to the new textures instead of faulting in fresh pages.
  if (ShaderManager) ShaderManager->ReleaseImagesNotUsedBy(imagePaths);
  if (prefetch.Active() && ShaderManager) prefetch.Add(ShaderManager->ImagesToLoad());
  LoadLevelTextures(level, imagePaths);
  SetUpShaders(level);
}

// The buffers only the open needed (decoded pictures, mipmap scratch, the decode threads' heap
// arenas) go back to the system instead of staying resident for the run: 20 MB after oa_thor.
void ReturnOpenBuffers() {
  ReleaseImageBuffers();
  platform::ReturnFreeMemory();
}

}  // namespace

void ClearLevel(TQuake3BSP& level) {
  // The bodies first: their user data points at the objects about to be freed.
  if (LevelImports.ReleaseObjectBodies) LevelImports.ReleaseObjectBodies(level);
  level = TQuake3BSP{};
  SkyTextureIndex = -1;
  // The sky's images belong to the level: the next open may delete them.
  if (SkyBox) SkyBox->Clear();
  // Scores and game flags belong to the level being replaced.
  if (LevelImports.ResetScores) LevelImports.ResetScores();
}

bool ReadLevelFile(std::string_view fileName, TLevelFile& file, std::string& error) {
  file = TLevelFile{};
  const std::string name = platform::FileNameOf(fileName);
  const std::optional<std::uint64_t> size = platform::FileSize(fileName);
  if (!size) {
    error = "Could not find the BSP file!";
    return false;
  }
  // Checked before reading: the whole file is held in memory while it is read.
  if (*size > kMaxLevelFileBytes) {
    error = "The file " + name + " is " + SizeText(*size) + ", far larger than any Quake 3 level (at most " +
            SizeText(kMaxLevelFileBytes) + " is read): it is not loaded.";
    return false;
  }
  try {
    const std::optional<platform::Bytes> bytes = platform::ReadWholeFile(fileName);
    if (!bytes) {
      error = "Could not find the BSP file!";
      return false;
    }
    LevelReader reader(file.Record, *bytes, fileName);
    if (!reader.Read()) {
      error = reader.Error();
      file = TLevelFile{};
      return false;
    }
    file.StoredTextureNames = reader.StoredTextureNames();
    file.SourceName = std::string(fileName);
    return true;
  } catch (const std::bad_alloc&) {
    error = "There is not enough memory to read the level " + name + " (" + SizeText(*size) + ").";
  } catch (const std::exception& e) {
    error = "The level " + name + " could not be read: " + e.what();
  }
  file = TLevelFile{};
  return false;
}

bool InstallLevel(TQuake3BSP& level, TLevelFile&& file) {
  try {
    ClearLevel(level);
    if (!file.SourceName.empty()) {
      std::vector<std::string> messages;
      UseLevelFolder(file.SourceName, messages);
      std::string text;
      for (const std::string& m : messages) text += (text.empty() ? "" : "\n") + m;
      if (!text.empty()) platform::ShowMessage(text, "Content");
    }
    level = std::move(file.Record);
    SizeDrawVertices(level);
    FitViewToWorld(level);
    LoadLevelImages(level, file.StoredTextureNames);

    level.WaterCount = 0;
    level.WaterVolumes.clear();
    // The level's bodies and rule volumes; resolves the targets last.
    if (LevelImports.SpawnEntities) LevelImports.SpawnEntities(level);
    if (GLReady && LevelLook.ChangesDrawing())
      PrepareLevelLook(level);  // paid at load, not in the first frame
    ReturnOpenBuffers();
    return true;
  } catch (const std::exception& e) {
    // Out of memory while building textures or bodies: no half-built level stays behind.
    ClearLevel(level);
    ReturnOpenBuffers();
    platform::ShowMessage(std::string("The level could not be set up: ") + e.what(), "Error");
  }
  return false;
}

bool LoadLevel(TQuake3BSP& level, std::string_view fileName) {
  TLevelFile file;
  std::string error;
  if (!ReadLevelFile(fileName, file, error)) {
    platform::ShowMessage(error, "Error");
    return false;
  }
  return InstallLevel(level, std::move(file));
}
