// Level file writer: little-endian records behind a 17-entry (RBSP: 18-entry) lump directory.
#include "BspWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace bspfile {
namespace {

// Collects the bytes of one lump, or of the whole file, in the order they are appended.
class Out {
 public:
  std::vector<std::uint8_t> bytes;
  void Int(std::int32_t v) { Raw(&v, 4); }
  void Float(float v) { Raw(&v, 4); }
  // Copies the value's bytes as they lie in memory, so no byte swapping is done.
  void Raw(const void* p, std::size_t n) {
    // Little-endian host assumed (x86-64, ARM64 Linux).
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  // Zeros up to the given size: the parts of a record this writer leaves unused.
  void PadTo(std::size_t size) {
    // PadTo never shrinks: when the bytes already reach the size, nothing changes.
    if (bytes.size() < size) bytes.resize(size, 0);
  }
  template <std::size_t N>
  void Floats(const std::array<float, N>& a) {
    for (float f : a) Float(f);
  }
  template <std::size_t N>
  void Ints(const std::array<std::int32_t, N>& a) {
    for (std::int32_t i : a) Int(i);
  }
};

// RBSP's lightmap coordinates and colours 1 to 3 are the zeros before the normal and at the end.
void WriteVertex(Out& o, const Vertex& v, const Layout& layout) {
  // Offsets are measured from the record's start, so the normal and the colour land at the
  // layout's offsets. Any gap before them, and after the colour up to vertexSize, is zeros.
  const std::size_t start = o.bytes.size();
  o.Floats(v.position);
  o.Floats(v.texCoord);
  o.Floats(v.lightmapCoord);
  o.PadTo(start + layout.vertexNormalAt);
  o.Floats(v.normal);
  o.PadTo(start + layout.vertexColorAt);
  o.Raw(v.color.data(), 4);
  o.PadTo(start + layout.vertexSize);
}

void WriteFace(Out& o, const Face& f, bool rbsp) {
  o.Int(f.texture);
  o.Int(f.effect);
  o.Int(f.type);
  o.Int(f.firstVertex);
  o.Int(f.vertexCount);
  o.Int(f.firstMeshVert);
  o.Int(f.meshVertCount);
  if (rbsp) {
    // The first slot gets style 0 and the other three slots get 255, both for lightmap styles and
    // for vertex styles.
    const std::uint8_t styles[4] = {0, 255, 255, 255};  // lightmap styles, then vertex styles
    o.Raw(styles, 4);
    o.Raw(styles, 4);
    // Only the first of the four lightmap indices and starts is used. The others are -1 and zeros.
    o.Ints(std::array<std::int32_t, 4>{f.lightmapIndex, -1, -1, -1});
    o.Ints(std::array<std::int32_t, 4>{f.lightmapStart[0], 0, 0, 0});
    o.Ints(std::array<std::int32_t, 4>{f.lightmapStart[1], 0, 0, 0});
  } else {
    o.Int(f.lightmapIndex);
    o.Ints(f.lightmapStart);
  }
  o.Ints(f.lightmapSize);
  o.Floats(f.lightmapOrigin);
  o.Floats(f.lightmapVectors);
  o.Floats(f.normal);
  o.Ints(f.patchSize);
}

}  // namespace

std::vector<std::uint8_t> Write(const Level& level, const std::string& magic, std::int32_t version) {
  const bool rbsp = magic == "RBSP";
  const Layout& layout = rbsp ? kRbspLayout : kIbspLayout;
  std::vector<Out> lumps(layout.lumpCount);
  lumps[kEntities].Raw(level.entities.data(), level.entities.size());
  // The entity text is written with a terminating zero byte.
  lumps[kEntities].bytes.push_back(0);
  for (const Texture& t : level.textures) {
    char name[kTextureNameSize] = {};
    // At most kTextureNameSize - 1 characters are copied, so the name field always ends in at
    // least one zero.
    std::memcpy(name, t.name.data(), std::min<std::size_t>(t.name.size(), kTextureNameSize - 1));
    lumps[kTextures].Raw(name, kTextureNameSize);
    lumps[kTextures].Int(t.flags);
    lumps[kTextures].Int(t.contents);
  }
  for (const Model& m : level.models) {
    Out& o = lumps[kModels];
    o.Floats(m.mins);
    o.Floats(m.maxs);
    o.Int(m.firstFace);
    o.Int(m.faceCount);
    o.Int(m.firstBrush);
    o.Int(m.brushCount);
  }
  for (const Vertex& v : level.vertices) WriteVertex(lumps[kVertices], v, layout);
  for (std::int32_t mv : level.meshVerts) lumps[kMeshVerts].Int(mv);
  for (const Face& f : level.faces) WriteFace(lumps[kFaces], f, rbsp);
  for (const Plane& p : level.planes) {
    lumps[kPlanes].Floats(p.normal);
    lumps[kPlanes].Float(p.distance);
  }
  for (const Brush& b : level.brushes) {
    lumps[kBrushes].Int(b.firstSide);
    lumps[kBrushes].Int(b.sideCount);
    lumps[kBrushes].Int(b.texture);
  }
  for (const BrushSide& side : level.brushSides) {
    Out& o = lumps[kBrushSides];
    const std::size_t start = o.bytes.size();
    o.Int(side.plane);
    o.Int(side.texture);
    o.PadTo(start + layout.brushSideSize);  // RBSP's surface number: 0
  }
  // Lightmap pages are copied byte for byte, with no check that the size is a whole number of
  // pages.
  lumps[kLightmaps].Raw(level.lightmaps.data(), level.lightmaps.size());

  Out file;
  char m[kMagicSize] = {};
  std::memcpy(m, magic.data(), std::min<std::size_t>(magic.size(), kMagicSize));
  file.Raw(m, kMagicSize);
  file.Int(version);
  // The first lump starts right after the header. Each later offset advances by the previous
  // lump's size rounded up to 4: a 13-byte lump moves it by 16, while its size field still says
  // 13.
  std::int32_t offset = static_cast<std::int32_t>(HeaderSize(layout));
  for (const Out& lump : lumps) {
    file.Int(offset);
    file.Int(static_cast<std::int32_t>(lump.bytes.size()));
    offset += static_cast<std::int32_t>((lump.bytes.size() + 3) & ~std::size_t{3});
  }
  for (const Out& lump : lumps) {
    file.Raw(lump.bytes.data(), lump.bytes.size());
    // This padding matches the rounding used for the offsets, so each lump starts where the
    // directory says.
    file.bytes.resize((file.bytes.size() + 3) & ~std::size_t{3}, 0);  // lumps start on 4-byte boundaries
  }
  // The bytes are moved out of the local Out rather than copied.
  return std::move(file.bytes);
}

bool SaveFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // An existing file is truncated. The result reflects the stream's state after the write, so a
  // failed write returns false.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace bspfile
