// Mesh files (.KezMesh): the program's own triangle meshes for balls and pins, read and drawn.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "GlobalUnits/math3d.h"
#include "level/KezMeshFormat.h"

// One texture coordinate pair as stored in the file and handed to glTexCoordPointer.
struct TMeshTexCoord {
  float s = 0, t = 0;
};

// One sub-mesh: a plain triangle list with one texture.
struct TMesh {
  std::int32_t VertexCount = 0;
  // Length-prefixed text: byte 0 is the length (at most 51), then the image path relative to
  // BaseDir, without extension.
  std::array<std::uint8_t, kezmesh::kTextureNameFieldSize> TextureName{};
  std::vector<TVector3> Vertices;        // object frame, level units
  std::vector<TMeshTexCoord> TexCoords;  // one per vertex
  std::uint32_t Texture = 0;             // GL texture name, 0 for none
};

// A loaded mesh file: the kezmesh::kHeaderSize header bytes as fields in file order, then the sub-meshes.
struct TKezMesh {
  std::array<std::uint8_t, kezmesh::kMagicSize> Magic{};  // length-prefixed: 4, "Kez1", 3 bytes not examined
  std::int32_t Version = 0;
  std::int32_t SubMeshCount = 0;
  TVector3 BoundsMax;  // level units, object frame
  TVector3 BoundsMin;
  std::vector<TMesh> SubMeshes;
};

// The texture name of a sub-mesh as text.
std::string_view MeshTextureName(const TMesh& mesh);

// The image a sub-mesh's texture name stands for: BaseDir/<name>.jpg when it exists, else
// BaseDir/<name>.tga, else "". Names that would lead outside BaseDir give "".
std::string FindMeshTextureFile(std::string_view textureName);

// Reads fileName into mesh, replacing its contents; touches no GL state. False, with the reason
// in error and mesh left empty, when the file cannot be read, its header is not a version 1 mesh
// header, or a count or length in it does not fit the file. Shows no message.
bool ReadKezMesh(const std::string& fileName, TKezMesh& mesh, std::string& error);

// Gives each sub-mesh the texture its name stands for (FindMeshTextureFile); GL context current.
// With a shader manager the textures are its cached ones, kept for the run; without, the caller's.
void LoadKezMeshTextures(TKezMesh& mesh);

// ReadKezMesh, then LoadKezMeshTextures; a refused file is reported to the user (caption "Error").
bool LoadKezMesh(const std::string& fileName, TKezMesh& mesh);

// A coarser copy of mesh for drawing far away: the vertices within one cube of the given edge
// (level units) and of nearly the same texture coordinates become one, at their mean, and the
// triangles that keep three corners remain. Texture names, textures and bounds are the mesh's.
TKezMesh CoarseKezMesh(const TKezMesh& mesh, float cell);

// Draws every sub-mesh as GL_TRIANGLES with its texture. The caller has enabled the vertex and
// texture-coordinate arrays and set the model-view matrix.
void DrawKezMesh(const TKezMesh& mesh);

// A mesh drawn many times a frame: each sub-mesh's distinct corners once (a ball's 2,160 triangle
// corners are 400 points) and its triangles as indices into them, so the GL transforms a point
// once per draw instead of once per corner.
struct TIndexedKezMesh {
  struct TPart {
    std::vector<TVector3> positions;  // object frame, level units
    std::vector<TMeshTexCoord> texCoords;
    std::vector<std::uint32_t> indices;  // three per triangle, in the sub-mesh's order
    std::uint32_t texture = 0;           // GL texture name, 0 for none
  };
  std::vector<TPart> parts;  // one per sub-mesh
};

// The same triangles as DrawKezMesh draws (corners equal in position and texture coordinates
// bit for bit are one point), with the sub-meshes' current textures.
TIndexedKezMesh IndexKezMesh(const TKezMesh& mesh);

// Draws the indexed mesh as DrawKezMesh draws the mesh it came from, with the same caller's set-up.
void DrawIndexedKezMesh(const TIndexedKezMesh& mesh);
