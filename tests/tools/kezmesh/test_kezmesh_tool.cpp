// The mesh tool: built-in meshes and converted .obj models read back with the program's mesh
// reader; winding, bounds and texture names; the converter's messages for bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "GlobalUnits/Kez_Global.h"
#include "KezMeshFile.h"
#include "ObjImport.h"
#include "Shapes.h"
#include "TestSupport.h"
#include "app/Kez_Startup.h"
#include "level/UnitKezMesh.h"
#include "tools/ContentFixtures.h"

using contentfixtures::TempDir;

namespace {

// Writes the mesh and reads it back with the program's reader.
TKezMesh RoundTrip(const kezmesh::Mesh& mesh, const TempDir& dir) {
  // Every call writes the same path, so each shape in the loop below overwrites the file of the
  // one before; the Models folder is created first because the path points inside it.
  const std::string path = dir.File("Models/m.KezMesh");
  std::filesystem::create_directories(dir.File("Models"));
  // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning void;
  // on a failed write or read the test goes on with whatever ReadKezMesh left in the mesh.
  EXPECT_TRUE(kezmesh::Save(path, kezmesh::Encode(mesh)));
  TKezMesh read;
  std::string error;
  EXPECT_TRUE(ReadKezMesh(path, read, error)) << error;
  return read;
}

// Triangles whose corners turn counter-clockwise seen from outside (from the centre outwards).
int CounterClockwiseFromOutside(const TMesh& m) {
  int wrong = 0;
  // Steps one whole triangle at a time; i + 2 < VertexCount makes it skip a trailing group of one
  // or two vertices instead of reading past the end.
  for (int i = 0; i + 2 < m.VertexCount; i += 3) {
    const TVector3 &a = m.Vertices[i], &b = m.Vertices[i + 1], &c = m.Vertices[i + 2];
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y,
                vz = c.z - a.z;
    // Cross product u × v, the right-hand normal: it points towards a viewer who sees a, b, c turn
    // counter-clockwise.
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float mx = (a.x + b.x + c.x) / 3, my = (a.y + b.y + c.y) / 3, mz = (a.z + b.z + c.z) / 3;
    // A positive dot with the centroid means the normal points away from the origin. Example:
    // a=(1,0,0), b=(0,1,0), c=(0,0,1) gives n=(1,1,1), centroid (1/3,1/3,1/3), dot 1, so it is
    // counted. A zero dot is counted as well, so degenerate triangles and planes through the
    // origin also fail.
    if (nx * mx + ny * my + nz * mz >= 0) ++wrong;
  }
  return wrong;
}

TEST(KezmeshTool, BuiltInShapesReadBackWithTightBoundsOutwardWindingAndTheirTexture) {
  ShutdownEngine();
  BaseDir = testsupport::BinDir();  // the generated images, for the texture check
  TempDir dir;
  const struct {
    const char* name;
    std::function<kezmesh::Mesh()> make;
    TVector3 max;
  } shapes[] = {
      {"football", kezmesh::Football, MakeVector(6, 6, 6)},
      {"bowlingball", kezmesh::BowlingBall, MakeVector(4.5f, 4.5f, 4.5f)},
      {"pin", kezmesh::Pin, MakeVector(2.4f, 8, 2.4f)},
  };
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.name);
    const TKezMesh mesh = RoundTrip(s.make(), dir);
    ASSERT_EQ(mesh.SubMeshCount, 1);
    const TMesh& sub = mesh.SubMeshes[0];
    // The texture name is textures/models/ plus the shape's name, and the next line needs that
    // image to be found under BaseDir.
    EXPECT_EQ(MeshTextureName(sub), std::string("textures/models/") + s.name);
    EXPECT_FALSE(FindMeshTextureFile(MeshTextureName(sub)).empty());
    ASSERT_GT(sub.VertexCount, 0);
    // Vertices must come in whole triangles.
    EXPECT_EQ(sub.VertexCount % 3, 0);
    // The box is the tight box of the vertices, centred on the origin.
    TVector3 lo = sub.Vertices[0], hi = sub.Vertices[0];
    for (const TVector3& v : sub.Vertices) {
      lo = MakeVector(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
      hi = MakeVector(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    // Exact float comparison: the stored bounds must equal the vertex minimum and maximum bit for
    // bit, not merely come close.
    EXPECT_EQ(mesh.BoundsMax.x, hi.x);
    EXPECT_EQ(mesh.BoundsMax.y, hi.y);
    EXPECT_EQ(mesh.BoundsMax.z, hi.z);
    EXPECT_EQ(mesh.BoundsMin.x, lo.x);
    EXPECT_EQ(mesh.BoundsMin.y, lo.y);
    EXPECT_EQ(mesh.BoundsMin.z, lo.z);
    // Only these three extents are compared with the table; the pin, for example, must reach y = 8
    // and y = -8 and x = 2.4. The other sides are held only by the tight-box check above.
    EXPECT_NEAR(hi.x, s.max.x, 1e-4);
    EXPECT_NEAR(hi.y, s.max.y, 1e-4);
    EXPECT_NEAR(lo.y, -s.max.y, 1e-4);
    // Drawn with GL_FRONT culled: every triangle must turn clockwise seen from outside.
    EXPECT_EQ(CounterClockwiseFromOutside(sub), 0);
    // Both texture coordinates lie in [0, 1], ends included.
    for (const TMeshTexCoord& t : sub.TexCoords) {
      EXPECT_TRUE(t.s >= 0 && t.s <= 1 && t.t >= 0 && t.t <= 1);
    }
  }
}

TEST(KezmeshTool, GeneratedModelsInTheContentFolderRead) {
  ShutdownEngine();
  BaseDir = testsupport::BinDir();
  // Reads the model files the build left under BinDir/Models, not freshly converted ones.
  for (const char* name : {"football", "bowlingball", "pin"}) {
    TKezMesh mesh;
    std::string error;
    EXPECT_TRUE(ReadKezMesh(testsupport::BinDir() + "/Models/" + name + ".KezMesh", mesh, error))
        << name << error;
    EXPECT_EQ(mesh.SubMeshCount, 1) << name;
  }
}

TEST(KezmeshTool, ObjBecomesOneSubMeshPerMaterialWithClockwiseTriangles) {
  ShutdownEngine();
  TempDir dir;
  const std::string obj =
      "# a unit quad facing +z, then a triangle of another material\r\n"
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
      "usemtl textures/models/red\n"
      "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
      "usemtl textures/models/blue\n"
      "f -4 -3 -2\n"
      "usemtl textures/models/red\n"
      "f 1//1 3//1 4//1\n";
  // An empty texture argument lets every usemtl name become its sub-mesh's texture.
  const kezmesh::Mesh mesh = kezmesh::ImportObj(obj, "quad.obj", "");
  const TKezMesh read = RoundTrip(mesh, dir);
  // Red is used twice but gives one sub-mesh: faces of a material merge, and sub-meshes follow the
  // order in which materials first appear.
  ASSERT_EQ(read.SubMeshCount, 2);
  EXPECT_EQ(MeshTextureName(read.SubMeshes[0]), "textures/models/red");
  EXPECT_EQ(MeshTextureName(read.SubMeshes[1]), "textures/models/blue");
  // The four-corner quad fans into 2 triangles (6 vertices), and the third face adds 3.
  ASSERT_EQ(read.SubMeshes[0].VertexCount, 9);  // the quad's two fan triangles, then one more
  ASSERT_EQ(read.SubMeshes[1].VertexCount, 3);
  // First fan triangle (1, 2, 3) comes out as (1, 3, 2): clockwise seen from +z.
  const TMesh& red = read.SubMeshes[0];
  // The second stored corner is obj vertex 3 (1,1) and the third is vertex 2 (1,0): the last two
  // corners of each triangle are swapped.
  EXPECT_EQ(red.Vertices[1].x, 1);
  EXPECT_EQ(red.Vertices[1].y, 1);
  EXPECT_EQ(red.Vertices[2].x, 1);
  EXPECT_EQ(red.Vertices[2].y, 0);
  EXPECT_EQ(red.TexCoords[1].s, 1);
  EXPECT_EQ(red.TexCoords[1].t, 1);
  for (int i = 0; i < red.VertexCount; i += 3) {
    const TVector3 &a = red.Vertices[i], &b = red.Vertices[i + 1], &c = red.Vertices[i + 2];
    // The z of the 2D cross product is negative for every red triangle, so all of them are
    // clockwise seen from +z. The quad lies in z = 0.
    EXPECT_LT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0) << "triangle " << i / 3;
  }
  // Corners without texture coordinates get (0, 0).
  EXPECT_EQ(red.TexCoords[6].s, 0);
  EXPECT_EQ(red.TexCoords[6].t, 0);
  // Negative indices count back from the last vertex: (-4, -3, -2) is (1, 2, 3).
  EXPECT_EQ(read.SubMeshes[1].Vertices[2].x, 1);
  EXPECT_EQ(read.SubMeshes[1].Vertices[2].y, 0);
  // Bounds cover all sub-meshes together: the unit quad gives a maximum x of 1 and a minimum y of
  // 0.
  EXPECT_EQ(read.BoundsMax.x, 1);
  EXPECT_EQ(read.BoundsMin.y, 0);

  // A texture given on the command line names every material.
  const kezmesh::Mesh one = kezmesh::ImportObj(obj, "quad.obj", "textures/models/crate");
  for (const auto& s : one.subMeshes) EXPECT_EQ(s.texture, "textures/models/crate");
}

TEST(KezmeshTool, BadObjInputIsReportedWithItsLine) {
  const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"index past the end", quad + "f 1 2 4\n", "m.obj:4: index 4 is out of range"},
      {"index zero", quad + "f 0 1 2\n", "m.obj:4: index 0 is out of range"},
      {"negative past the start", quad + "f -4 1 2\n", "m.obj:4: index -4 is out of range"},
      {"texture index past the end", quad + "vt 0 0\nf 1/2 2/1 3/1\n", "m.obj:5: index 2 is out of range"},
      {"bad corner", quad + "f 1/x 2 3\n", "m.obj:4: bad face corner \"1/x\""},
      {"two corners", quad + "f 1 2\n", "m.obj:4: a face needs at least three corners"},
      {"short vertex", "v 0 0\n", "m.obj:1: a vertex needs three numbers"},
      {"no faces", quad, "m.obj: no faces"},
      {"texture name too long", "usemtl " + std::string(52, 'a') + "\n" + quad + "f 1 2 3\n",
       "longer than 51"},
  };
  // The expected text only has to occur somewhere in the message. A case that converts fails the
  // test, and an exception other than ObjError escapes the loop.
  for (const auto& c : cases) {
    try {
      kezmesh::ImportObj(c.text, "m.obj", "");
      ADD_FAILURE() << c.what << ": converted";
    } catch (const kezmesh::ObjError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(KezmeshTool, EncoderRefusesWhatTheFormatCannotHold) {
  kezmesh::SubMesh longName;
  // 52 characters, one more than the 51 that fit further down.
  longName.texture = std::string(52, 'x');
  kezmesh::SubMesh partial;
  // Two vertices, not a whole triangle.
  partial.positions = {{0, 0, 0}, {1, 0, 0}};
  partial.texCoords = {{0, 0}, {0, 0}};
  kezmesh::SubMesh uneven;
  uneven.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Three positions but only one texture coordinate.
  uneven.texCoords = {{0, 0}};
  for (const kezmesh::SubMesh& s : {longName, partial, uneven})
    EXPECT_THROW(kezmesh::Encode(kezmesh::Mesh{{s}}), std::invalid_argument);

  // 51 characters fit; an empty mesh is a valid file with zero bounds.
  kezmesh::SubMesh longest;
  longest.texture = std::string(51, 'x');
  EXPECT_NO_THROW(kezmesh::Encode(kezmesh::Mesh{{longest}}));
  // Even a mesh with no sub-meshes encodes to a fixed 40-byte file.
  const std::vector<std::uint8_t> empty = kezmesh::Encode(kezmesh::Mesh{});
  ASSERT_EQ(empty.size(), 40u);
  EXPECT_EQ(std::vector<std::uint8_t>(empty.begin(), empty.begin() + 5),
            (std::vector<std::uint8_t>{4, 'K', 'e', 'z', '1'}));
  EXPECT_EQ(empty[8], 1);
  EXPECT_EQ(empty[12], 0);
}

}  // namespace
