// The mesh reader: good and damaged files, texture choice, drawing.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "GlobalUnits/Kez_Global.h"
#include "KezMeshFixture.h"
#include "TestSupport.h"
#include "level/UnitKezMesh.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace fs = std::filesystem;
using kezmeshfixture::Mesh;
using kezmeshfixture::SubMesh;

namespace {

// A fresh folder per test, removed afterwards; BaseDir points at it while the test runs.
class MeshTest : public ::testing::Test {
 protected:
  // The folder name carries the process id and the test's name so that runs and tests never share
  // a folder, and anything a previous run left under that name is removed first.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kezmesh_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The content folder lies one level below root_ so that a test can put a file beside it which
    // TearDown still removes.
    dir_ = root_ / "content";
    fs::remove_all(root_);
    fs::create_directories(dir_);
    // BaseDir is global, so its value is kept here and put back in TearDown.
    savedBaseDir_ = BaseDir;
    BaseDir = dir_.string();
  }
  void TearDown() override {
    BaseDir = savedBaseDir_;
    fs::remove_all(root_);
  }
  // Returns the full path, which the refusal messages are checked to contain.
  std::string SaveMesh(const std::vector<std::uint8_t>& bytes, const std::string& name = "m.KezMesh") {
    const fs::path path = dir_ / "Models" / name;
    kezmeshfixture::Save(path, bytes);
    return path.string();
  }
  void Touch(const std::string& relative) {
    fs::create_directories((dir_ / relative).parent_path());
    // The files hold a single character and are no images; only their names and existence count
    // for the texture search.
    std::ofstream(dir_ / relative) << "x";
  }
  fs::path root_, dir_;  // the content folder dir_ lies inside root_
  std::string savedBaseDir_;
};

// The good file: 40 header bytes, then 56 + 3 × 20 = 116 bytes for a and 56 + 6 × 20 = 176 bytes
// for b, 332 bytes in all.
Mesh TwoSubMeshes() {
  Mesh m;
  m.boundsMax = {3, 4, 5};
  m.boundsMin = {-1, -2, -3};
  SubMesh a;
  a.texture = "textures/ball";
  a.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  a.coords = {{0, 0}, {1, 0}, {0, 1}};
  SubMesh b;
  b.texture = "textures/stripe";
  b.positions = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {2, 2, 2}, {3, 2, 2}, {2, 3, 2}};
  b.coords = {{0.5f, 0.25f}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0.75f, 0.125f}};
  m.subMeshes = {a, b};
  return m;
}

// The good file cut off 4 bytes into the third vertex position of its second sub-mesh.
std::vector<std::uint8_t> TruncatedInVertices() {
  auto bytes = kezmeshfixture::Write(TwoSubMeshes());
  // 40 header bytes, the 116-byte first sub-mesh, the second's 56-byte count and name, its first
  // two positions (24 bytes), then 4 bytes of the third: 240 bytes.
  bytes.resize(40 + (56 + 3 * 20) + 56 + 2 * 12 + 4);
  return bytes;
}

// Plain grey images of a given size, so that a loaded texture tells by its width which file it came from.
void WriteJpeg(const fs::path& path, int width, int height) {
  fs::create_directories(path.parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  // A failed ASSERT here returns from this helper only; the calling test goes on.
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  // Every row is the same grey, so only the width tells the files apart.
  std::vector<JSAMPLE> row(width * 3, 128);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// Only the low byte of width and height is set, so sizes up to 255 are written correctly; image
// type 2 is uncompressed true colour, 24 bits per pixel, with every pixel byte 128.
void WriteTga(const fs::path& path, int width, int height) {
  fs::create_directories(path.parent_path());
  std::vector<std::uint8_t> bytes(18, 0);
  bytes[2] = 2;  // uncompressed true colour
  bytes[12] = static_cast<std::uint8_t>(width);
  bytes[14] = static_cast<std::uint8_t>(height);
  bytes[16] = 24;
  bytes.resize(18 + width * height * 3, 128);
  kezmeshfixture::Save(path, bytes);
}

// Leaves the given texture bound to GL_TEXTURE_2D.
GLint BoundWidth(GLuint texture) {
  GLint width = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  return width;
}

// Draws the mesh in white on black, both sides, after place() has set up the matrices (identity
// until then), and reads the picture back.
std::vector<std::uint8_t> DrawAndReadWith(
    platform::OffscreenGLContext& gl, const std::function<void()>& draw,
    const std::function<void()>& place = [] {}) {
  // Both matrices are identity until place() runs, so by default a vertex's x and y map straight
  // to the view: -1 to 1 across the 64 pixels.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // With culling off a triangle shows whatever its winding.
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  place();
  glColor3f(1, 1, 1);
  // Both client arrays are enabled before draw runs and are left enabled after it.
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  draw();
  return gl.ReadPixels();
}

std::vector<std::uint8_t> DrawAndRead(
    platform::OffscreenGLContext& gl, const TKezMesh& mesh, const std::function<void()>& place = [] {}) {
  return DrawAndReadWith(
      gl, [&] { DrawKezMesh(mesh); }, place);
}

}  // namespace

TEST_F(MeshTest, ReadsEveryFieldOfAGoodFileWithTwoSubMeshes) {
  const std::string path = SaveMesh(kezmeshfixture::Write(TwoSubMeshes()));
  platform::MessageCapture messages;
  TKezMesh mesh;
  ASSERT_TRUE(LoadKezMesh(path, mesh));
  EXPECT_TRUE(messages.Messages().empty());

  // Magic[0] holds the count byte that heads the magic block.
  EXPECT_EQ(mesh.Magic[0], 4);
  EXPECT_EQ(mesh.Version, 1);
  EXPECT_EQ(mesh.SubMeshCount, 2);
  EXPECT_FLOAT_EQ(mesh.BoundsMax.z, 5);
  EXPECT_FLOAT_EQ(mesh.BoundsMin.y, -2);
  ASSERT_EQ(mesh.SubMeshes.size(), 2u);

  const TMesh& a = mesh.SubMeshes[0];
  EXPECT_EQ(a.VertexCount, 3);
  EXPECT_EQ(MeshTextureName(a), "textures/ball");
  ASSERT_EQ(a.Vertices.size(), 3u);
  EXPECT_FLOAT_EQ(a.Vertices[2].y, 1);
  // No image named after the texture exists in the content folder, so no GL texture is made.
  EXPECT_EQ(a.Texture, 0u);  // no image beside it

  const TMesh& b = mesh.SubMeshes[1];
  EXPECT_EQ(b.VertexCount, 6);
  EXPECT_EQ(MeshTextureName(b), "textures/stripe");
  ASSERT_EQ(b.Vertices.size(), 6u);
  ASSERT_EQ(b.TexCoords.size(), 6u);
  EXPECT_FLOAT_EQ(b.Vertices[4].x, 3);
  EXPECT_FLOAT_EQ(b.Vertices[5].z, 2);
  EXPECT_FLOAT_EQ(b.TexCoords[0].s, 0.5f);
  EXPECT_FLOAT_EQ(b.TexCoords[0].t, 0.25f);
  EXPECT_FLOAT_EQ(b.TexCoords[5].t, 0.125f);
}

TEST_F(MeshTest, ZeroSubMeshesLoadAsAnEmptyMesh) {
  // A default Mesh writes only the 40-byte header, with a count of zero.
  Mesh m;
  const std::string path = SaveMesh(kezmeshfixture::Write(m));
  TKezMesh mesh;
  ASSERT_TRUE(LoadKezMesh(path, mesh));
  EXPECT_EQ(mesh.SubMeshCount, 0);
  EXPECT_TRUE(mesh.SubMeshes.empty());
}

// Every damaged or foreign file is refused with one message naming the reason; nothing is kept.
TEST_F(MeshTest, RefusesDamagedAndForeignFiles) {
  struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
    const char* reason;  // part of the message
  };
  // Each case damages one thing in an otherwise good file; reason must appear somewhere in the
  // single message.
  const Case cases[] = {
      {"count byte not 4",
       [] {
         Mesh m = TwoSubMeshes();
         m.countByte = 3;
         return kezmeshfixture::Write(m);
       },
       "not a mesh file"},
      {"count byte 5 with a longer magic",
       [] {
         Mesh m = TwoSubMeshes();
         // Count byte and magic length agree at 5 here, and the file is still refused: only a
         // count of 4 with "Kez1" is accepted.
         m.countByte = 5;
         m.magic = "Kez1x";
         return kezmeshfixture::Write(m);
       },
       "not a mesh file"},
      {"other magic",
       [] {
         Mesh m = TwoSubMeshes();
         m.magic = "Kez2";
         return kezmeshfixture::Write(m);
       },
       "not a mesh file"},
      {"version 2",
       [] {
         Mesh m = TwoSubMeshes();
         m.version = 2;
         return kezmeshfixture::Write(m);
       },
       "version 2"},
      {"bounds not a number",
       [] {
         Mesh m = TwoSubMeshes();
         // A NaN in one bounds component is enough for a refusal.
         m.boundsMin[1] = std::nanf("");
         return kezmeshfixture::Write(m);
       },
       "bounding box"},
      {"shorter than the header",
       [] { return std::vector<std::uint8_t>{4, 'K', 'e', 'z', '1', 0, 0, 0, 1, 0}; }, "too short"},
      {"empty file", [] { return std::vector<std::uint8_t>{}; }, "too short"},
      {"truncated inside the vertex block", TruncatedInVertices, "more than the file holds"},
      {"truncated inside the texture coordinates",
       [] {
         auto bytes = kezmeshfixture::Write(TwoSubMeshes());
         // Dropping the last byte cuts into the final texture coordinate of the second sub-mesh.
         bytes.resize(bytes.size() - 1);
         return bytes;
       },
       "more than the file holds"},
      {"vertex count larger than the file",
       [] {
         Mesh m = TwoSubMeshes();
         // The message names the count in decimal, 0x7fffffff being 2147483647.
         m.subMeshes[1].vertexCount = 0x7fffffff;
         return kezmeshfixture::Write(m);
       },
       "2147483647 vertices"},
      {"negative vertex count",
       [] {
         Mesh m = TwoSubMeshes();
         m.subMeshes[0].vertexCount = -3;
         return kezmeshfixture::Write(m);
       },
       "-3 vertices"},
      {"sub-mesh count larger than the file",
       [] {
         Mesh m = TwoSubMeshes();
         // A count far beyond what the file could hold is reported as a bad count, while count 3
         // below gets a message naming the sub-mesh where the file ends.
         m.subMeshCount = 0x40000000;
         return kezmeshfixture::Write(m);
       },
       "sub-mesh count"},
      {"one sub-mesh more than written",
       [] {
         Mesh m = TwoSubMeshes();
         // Only two records follow the header, so the file ends where sub-mesh 3 should start; the
         // message counts sub-meshes from 1.
         m.subMeshCount = 3;
         return kezmeshfixture::Write(m);
       },
       "ends inside sub-mesh 3"},
      {"negative sub-mesh count",
       [] {
         Mesh m = TwoSubMeshes();
         m.subMeshCount = -1;
         return kezmeshfixture::Write(m);
       },
       "sub-mesh count"},
      {"texture name length above 51",
       [] {
         Mesh m = TwoSubMeshes();
         // The length byte claims 52 characters against a 51-character name field.
         m.subMeshes[0].textureNameLength = 52;
         return kezmeshfixture::Write(m);
       },
       "texture name longer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = SaveMesh(c.bytes());
    platform::MessageCapture messages;
    TKezMesh mesh;
    // Starting from a non-empty mesh shows that a refusal leaves SubMeshes empty.
    mesh.SubMeshes.resize(1);  // stale contents must not survive a refusal
    EXPECT_FALSE(LoadKezMesh(path, mesh));
    EXPECT_TRUE(mesh.SubMeshes.empty());
    // Exactly one message per refused file, captioned Error, holding both the reason and the
    // file's path.
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].caption, "Error");
    EXPECT_NE(messages.Messages()[0].text.find(c.reason), std::string::npos) << messages.Messages()[0].text;
    EXPECT_NE(messages.Messages()[0].text.find(path), std::string::npos);
  }
}

TEST_F(MeshTest, MissingFileIsReportedNotThrown) {
  platform::MessageCapture messages;
  TKezMesh mesh;
  // No file of this name is ever written into Models.
  EXPECT_FALSE(LoadKezMesh((dir_ / "Models" / "nothing.KezMesh").string(), mesh));
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_NE(messages.Messages()[0].text.find("cannot be read"), std::string::npos);
}

TEST_F(MeshTest, TextureChoicePrefersJpgThenTgaAndStaysInsideTheContentFolder) {
  Touch("textures/both.jpg");
  Touch("textures/both.tga");
  Touch("textures/tgaonly.tga");
  Touch("Skins/Mixed.JPG");
  // The file lands in root_, outside the content folder yet still removed by TearDown.
  Touch("../outside.jpg");  // beside the content folder, never to be reached
  struct Case {
    const char* name;
    std::string expected;  // relative to the content folder, "" for none
  };
  // The cases check that backslashes count as separators, a leading separator is ignored, letter
  // case need not match the file on disk, and any name that climbs out of the content folder finds
  // nothing.
  const Case cases[] = {
      {"textures/both", "textures/both.jpg"},
      {"textures\\tgaonly", "textures/tgaonly.tga"},
      {"textures/none", ""},
      {"skins/mixed", "Skins/Mixed.JPG"},
      {"\\textures\\both", "textures/both.jpg"},
      {"../outside", ""},
      {"textures/../../outside", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string found = FindMeshTextureFile(c.name);
    if (c.expected.empty()) {
      EXPECT_EQ(found, "");
    } else {
      // fs::equivalent compares the files themselves, so the spelling of the returned path does
      // not matter.
      EXPECT_TRUE(fs::equivalent(found, dir_ / c.expected)) << found;
    }
  }
}

// Each sub-mesh gets the .jpg of its name, else the .tga, else no texture.
TEST_F(MeshTest, SubMeshTexturesLoadJpgBeforeTga) {
  std::string error;
  // A GL context must exist before loading, because the mesh textures are made as GL textures.
  auto gl = platform::OffscreenGLContext::Create(16, 16, &error);
  ASSERT_TRUE(gl) << error;
  // Widths 4, 8 and 16 tell which file each texture came from: 4 for both.jpg, 8 for both.tga, 16
  // for tgaonly.tga.
  WriteJpeg(dir_ / "textures/both.jpg", 4, 4);
  WriteTga(dir_ / "textures/both.tga", 8, 8);
  WriteTga(dir_ / "textures/tgaonly.tga", 16, 16);
  Mesh m;
  for (const char* name : {"textures/both", "textures/tgaonly", "textures/none"}) {
    // Box gives each sub-mesh 36 positions, all with (0, 0) coordinates.
    SubMesh sub = kezmeshfixture::Box(1, 1, 1, name);
    m.subMeshes.push_back(sub);
  }
  const std::string path = SaveMesh(kezmeshfixture::Write(m));
  platform::MessageCapture messages;
  TKezMesh mesh;
  ASSERT_TRUE(LoadKezMesh(path, mesh));
  EXPECT_TRUE(messages.Messages().empty());
  ASSERT_EQ(mesh.SubMeshes.size(), 3u);
  ASSERT_NE(mesh.SubMeshes[0].Texture, 0u);
  // A width of 4 means the .jpg was chosen over the 8-wide .tga.
  EXPECT_EQ(BoundWidth(mesh.SubMeshes[0].Texture), 4);
  ASSERT_NE(mesh.SubMeshes[1].Texture, 0u);
  EXPECT_EQ(BoundWidth(mesh.SubMeshes[1].Texture), 16);
  EXPECT_EQ(mesh.SubMeshes[2].Texture, 0u);
}

// Both sub-meshes reach the screen at their own positions; an empty mesh draws nothing.
TEST_F(MeshTest, DrawsEverySubMesh) {
  std::string error;
  auto gl = platform::OffscreenGLContext::Create(64, 64, &error);
  ASSERT_TRUE(gl) << error;

  Mesh m;
  SubMesh left, right;
  // With identity matrices pixel column is (x + 1) × 32: the left pair of triangles covers columns
  // 0 to about 29, the right one 35 to 64, and column 32 lies in the gap.
  left.positions = {{-1, -1, 0}, {-0.1f, -1, 0}, {-0.1f, 1, 0}, {-1, -1, 0}, {-0.1f, 1, 0}, {-1, 1, 0}};
  right.positions = {{0.1f, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0.1f, -1, 0}, {1, 1, 0}, {0.1f, 1, 0}};
  m.subMeshes = {left, right};
  const std::string path = SaveMesh(kezmeshfixture::Write(m));
  TKezMesh mesh;
  ASSERT_TRUE(LoadKezMesh(path, mesh));

  auto drawAndRead = [&](const TKezMesh& what) { return DrawAndRead(*gl, what); };
  // Reads the red byte of the 4-byte pixel at column x, row y; both shapes span the full height,
  // so row order does not change the result.
  auto red = [](const std::vector<std::uint8_t>& pixels, int x, int y) { return pixels[(y * 64 + x) * 4]; };

  const auto pixels = drawAndRead(mesh);
  EXPECT_EQ(red(pixels, 10, 32), 255);  // left sub-mesh
  EXPECT_EQ(red(pixels, 54, 32), 255);  // right sub-mesh
  EXPECT_EQ(red(pixels, 32, 32), 0);    // the gap between them
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // A default TKezMesh has no sub-meshes.
  const auto empty = drawAndRead(TKezMesh{});
  EXPECT_EQ(red(empty, 10, 32), 0);
  EXPECT_EQ(red(empty, 54, 32), 0);
}

namespace {

float TriangleArea(const TVector3& a, const TVector3& b, const TVector3& c) {
  TVector3 ab, ac, n;
  Subtract(b, a, ab);
  Subtract(c, a, ac);
  Cross(ab, ac, n);
  // Half the length of the cross product of two edges.
  return std::sqrt(Dot(n, n)) / 2;
}

}  // namespace

// The football as the program ships it (radius 6, 24 × 16 quads), coarsened in cubes of a quarter
// of its size as far bodies are drawn: a quarter of the triangles or fewer, still round, no triangle
// across the texture seam; from afar it covers the pixels the whole mesh covers.
TEST_F(MeshTest, ACoarseBallKeepsItsShapeAndSeamWithFewerTriangles) {
  TKezMesh ball;
  std::string error;
  ASSERT_TRUE(ReadKezMesh(testsupport::BinDir() + "/Models/football.KezMesh", ball, error)) << error;
  // A cell of 3 units is a quarter of the ball's 12-unit diameter.
  const TKezMesh coarse = CoarseKezMesh(ball, 3);
  ASSERT_EQ(coarse.SubMeshes.size(), 1u);
  const TMesh& whole = ball.SubMeshes[0];
  const TMesh& sub = coarse.SubMeshes[0];
  EXPECT_EQ(MeshTextureName(sub), MeshTextureName(whole));
  ASSERT_EQ(sub.Vertices.size(), sub.TexCoords.size());
  ASSERT_EQ(static_cast<std::size_t>(sub.VertexCount), sub.Vertices.size());
  EXPECT_GT(sub.Vertices.size(), 0u);
  // The coarse mesh has at most a quarter of the corners of the whole one.
  EXPECT_LE(4 * sub.Vertices.size(), whole.Vertices.size());
  float area = 0;
  for (std::size_t i = 0; i + 2 < sub.Vertices.size(); i += 3) {
    for (std::size_t k = i; k < i + 3; ++k) {
      // Every corner lies between 5 and 6.001 units from the centre, so the merged points stay
      // near the surface of the radius-6 ball.
      const float r = std::sqrt(Dot(sub.Vertices[k], sub.Vertices[k]));
      EXPECT_GT(r, 5) << k;
      EXPECT_LE(r, 6.001f) << k;
    }
    const auto [lo, hi] = std::minmax({sub.TexCoords[i].s, sub.TexCoords[i + 1].s, sub.TexCoords[i + 2].s});
    // A triangle crossing the seam, where s wraps between 1 and 0, would span most of the range;
    // under 0.5 rules that out.
    EXPECT_LT(hi - lo, 0.5f) << "triangle " << i / 3 << " spans the seam";
    area += TriangleArea(sub.Vertices[i], sub.Vertices[i + 1], sub.Vertices[i + 2]);
  }
  // The surface of a radius-6 sphere is 4π × 36 ≈ 452.4, so the coarse triangles must cover at
  // least about 384.5 of it.
  EXPECT_GT(area, 0.85f * 4 * 3.14159265f * 36);

  // Seen from 160 units (a radius of 12 pixels here), untextured: the same silhouette.
  auto gl = platform::OffscreenGLContext::Create(64, 64, &error);
  ASSERT_TRUE(gl) << error;
  auto covered = [&](const TKezMesh& what) {
    TKezMesh untextured = what;
    // Without textures every covered pixel is the plain white colour, so counting red above 128
    // counts coverage.
    for (TMesh& s : untextured.SubMeshes) s.Texture = 0;
    const auto pixels = DrawAndRead(*gl, untextured, [] {
      glMatrixMode(GL_PROJECTION);
      glFrustum(-0.1, 0.1, -0.1, 0.1, 1, 1000);
      glMatrixMode(GL_MODELVIEW);
      glTranslatef(0, 0, -160);
    });
    int lit = 0;
    for (std::size_t p = 0; p < pixels.size(); p += 4) lit += pixels[p] > 128;
    return lit;
  };
  const int full = covered(ball), few = covered(coarse);
  EXPECT_GT(full, 400);
  // The coarse silhouette may differ from the full one by at most 12% of its pixel count.
  EXPECT_NEAR(few, full, 0.12 * full);
}

// Cells smaller than a crate's corners apart change nothing; no cell at all copies the mesh.
TEST_F(MeshTest, ACoarseMeshOfFewCornersIsTheMesh) {
  Mesh m;
  SubMesh quad;
  // Two triangles forming a 32-unit square whose corners lie 32 units apart.
  quad.positions = {{-16, -16, 0}, {16, -16, 0}, {16, 16, 0}, {-16, -16, 0}, {16, 16, 0}, {-16, 16, 0}};
  quad.coords = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  m.subMeshes = {quad};
  m.boundsMax = {16, 16, 0};
  m.boundsMin = {-16, -16, 0};
  TKezMesh mesh;
  std::string error;
  ASSERT_TRUE(ReadKezMesh(SaveMesh(kezmeshfixture::Write(m)), mesh, error)) << error;
  // A cell of 32/6 ≈ 5.3 units is smaller than the distance between any two corners, so none are
  // merged; a cell of 0 leaves the mesh as it is.
  for (float cell : {32.0f / 6, 0.0f}) {
    const TKezMesh coarse = CoarseKezMesh(mesh, cell);
    ASSERT_EQ(coarse.SubMeshes.size(), 1u);
    EXPECT_EQ(coarse.SubMeshes[0].Vertices.size(), 6u) << cell;
    // The i < size bound avoids reading past the array when the size check above has already
    // failed.
    for (std::size_t i = 0; i < 6 && i < coarse.SubMeshes[0].Vertices.size(); ++i) {
      EXPECT_FLOAT_EQ(coarse.SubMeshes[0].Vertices[i].x, mesh.SubMeshes[0].Vertices[i].x) << cell;
      EXPECT_FLOAT_EQ(coarse.SubMeshes[0].TexCoords[i].s, mesh.SubMeshes[0].TexCoords[i].s) << cell;
    }
  }
}

// Indexed, a mesh keeps its triangles corner for corner (positions and texture coordinates), drawn
// to the same pixels: the football's 2,160 corners become a few hundred points. A count that runs
// past the arrays or leaves a part of a triangle gives the whole triangles the arrays hold.
TEST_F(MeshTest, AnIndexedMeshHasTheSameTrianglesFromFewerPoints) {
  TKezMesh ball;
  std::string error;
  ASSERT_TRUE(ReadKezMesh(testsupport::BinDir() + "/Models/football.KezMesh", ball, error)) << error;
  const TIndexedKezMesh indexed = IndexKezMesh(ball);
  ASSERT_EQ(indexed.parts.size(), 1u);
  const TMesh& whole = ball.SubMeshes[0];
  const TIndexedKezMesh::TPart& part = indexed.parts[0];
  // One index per original corner, in the same order.
  ASSERT_EQ(part.indices.size(), whole.Vertices.size());
  // Fewer than 540 points, a quarter of the 2,160 corners.
  EXPECT_LT(4 * part.positions.size(), whole.Vertices.size());
  ASSERT_EQ(part.texCoords.size(), part.positions.size());
  for (std::size_t i = 0; i < part.indices.size(); ++i) {
    ASSERT_LT(part.indices[i], part.positions.size());
    const TVector3& p = part.positions[part.indices[i]];
    const TMeshTexCoord& t = part.texCoords[part.indices[i]];
    // Exact equality: each indexed point must carry the very values of the corner it stands for.
    EXPECT_TRUE(p.x == whole.Vertices[i].x && p.y == whole.Vertices[i].y && p.z == whole.Vertices[i].z) << i;
    EXPECT_TRUE(t.s == whole.TexCoords[i].s && t.t == whole.TexCoords[i].t) << i;
  }

  auto gl = platform::OffscreenGLContext::Create(64, 64, &error);
  ASSERT_TRUE(gl) << error;
  const auto place = [] {
    glMatrixMode(GL_PROJECTION);
    glFrustum(-0.1, 0.1, -0.1, 0.1, 1, 1000);
    glMatrixMode(GL_MODELVIEW);
    // Seen from 70 units and turned 30 degrees about (1, 1, 0), so the two drawings are compared
    // across a tilted view of the ball.
    glTranslatef(0, 0, -70);
    glRotatef(30, 1, 1, 0);
  };
  const auto fromMesh = DrawAndRead(*gl, ball, place);
  EXPECT_EQ(DrawAndReadWith(
                *gl, [&] { DrawIndexedKezMesh(indexed); }, place),
            fromMesh);
  int lit = 0;
  for (std::size_t p = 0; p < fromMesh.size(); p += 4) lit += fromMesh[p] > 128;
  EXPECT_GT(lit, 1000);

  const struct {
    std::int32_t vertexCount;
    std::size_t indices;
  } counts[] = {{5000, 2160}, {100, 99}, {2159, 2157}, {5, 3}, {2, 0}, {-1, 0}};
  for (const auto& c : counts) {
    TKezMesh cut = ball;
    cut.SubMeshes[0].VertexCount = c.vertexCount;
    EXPECT_EQ(IndexKezMesh(cut).parts[0].indices.size(), c.indices) << c.vertexCount;
  }
}
