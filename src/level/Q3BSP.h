// The loaded level: its records, the loader, the entities and spawn points, and the level drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "GlobalUnits/glMatrixHelper.h"
#include "GlobalUnits/math3d.h"
#include "level/BspFormat.h"
#include "level/Q3BSPVisibility.h"
#include "level/UnitKezMesh.h"

struct NewtonBody;

// What the look switches build for one level (lightmap textures, curved surface meshes), made
// on first use and freed with the level.
struct TLevelLookCache;
struct TLevelLookCacheDeleter {
  void operator()(TLevelLookCache* cache) const;
};
using TLevelLookCachePtr = std::unique_ptr<TLevelLookCache, TLevelLookCacheDeleter>;

// One vertex, laid out as in the file (44 bytes) so that faces draw from it with a 44-byte stride.
struct TBSPVertex {
  TVector3 Position;            // level units, system axes (y up)
  float TexCoord[2] = {};       // surface s, t (t already flipped to 1 - t)
  float LightmapCoord[2] = {};  // as stored
  TVector3 Normal;              // as stored (file axes)
  std::uint8_t Color[4] = {};   // R, G, B, A
};
static_assert(sizeof(TBSPVertex) == 44);

// One face as stored in the file (104 bytes).
struct TBSPFace {
  std::int32_t Texture = 0;   // index into LevelTextures
  std::int32_t Effect = 0;    // not used
  std::int32_t FaceType = 0;  // a bspfile::FaceType
  std::int32_t FirstVertex = 0;
  std::int32_t VertexCount = 0;
  std::int32_t FirstMeshVert = 0;
  std::int32_t MeshVertCount = 0;  // three per triangle
  std::int32_t LightmapIndex = 0;
  std::int32_t LightmapStart[2] = {};
  std::int32_t LightmapSize[2] = {};
  float LightmapOrigin[3] = {};
  float LightmapVectors[6] = {};
  float Normal[3] = {};
  std::int32_t PatchSize[2] = {};
};
static_assert(sizeof(TBSPFace) == 104);

// Model 0 is the static world; models 1 and up are brush models named "*n" by entities.
struct TBSPModel {
  TVector3 Mins, Maxs;  // level units, system axes, Mins <= Maxs on every axis
  std::int32_t FirstFace = 0, FaceCount = 0;
  std::int32_t FirstBrush = 0, BrushCount = 0;
};
static_assert(sizeof(TBSPModel) == 40);

// One texture record of the level.
struct TTexture {
  std::uint32_t Id = 0;                         // GL texture name; 0 when no image file was found
  int ShaderIndex = -1;                         // shader of the same name in the shader manager, -1 for none
  std::string Name;                             // lower case, "/" replaced by "\"
  std::int32_t SurfaceFlags = 0, Contents = 0;  // as stored; Contents holds bspfile::Contents bits
};

// A plane of the brushes: points p with Normal . p = Distance (system axes, level units).
struct TBSPPlane {
  TVector3 Normal;
  float Distance = 0;
};

// A convex brush: the space behind all of its sides' planes. The loader keeps only brushes whose
// sides, planes and texture exist.
struct TBSPBrush {
  std::int32_t FirstSide = 0, SideCount = 0;
  std::int32_t Texture = 0;  // its contents decide what it blocks
};

struct TBSPBrushSide {
  std::int32_t Plane = 0;
  std::int32_t Texture = 0;
};

struct TSpawnPoint {
  TVector3 Origin;  // level units, system axes
  float Angle = 0;  // degrees, as written in the entity
};

// One entity block of the level's entity text, with the keys the system uses.
struct TBSPEntity {
  std::string ClassName;    // lower case
  std::string Model;        // lower case; "*n" for a brush model
  std::string TargetName;   // lower case
  std::string Target;       // lower case
  TVector3 Origin;          // level units, system axes
  TVector3 BoxMax, BoxMin;  // corners of the entity's brush model, filled for volumes
  std::int32_t Mass = 0;
  std::int32_t Team = 0;
  std::int32_t TargetIndex = 0;  // entity named by Target; -1 when none
  TVector3 Angles;               // degrees
};

// One dynamic body of the level, owned by the level record's Objects list. The physics layer gives
// it its body (physics/Kez_Newton_Objects.h); the level's renderer draws it at Matrix.
struct TNewtonObject {
  std::int32_t ModelIndex = 0;  // level model (brush object) or entry of the level's Meshes (mesh object)
  TVector3 SpawnPosition;       // level units; where the object starts and where it is put back
  std::int32_t Mass = 0;        // the entity's "mass"; 0 makes a static body
  TMatrix4 Matrix;              // world matrix as of the last physics update; drawn with it
  NewtonBody* Body = nullptr;   // owned by the physics world
  std::int32_t EntityIndex = 0;
  std::string
      EntityClass;      // lower case: "newton_football", "newton_bowlingball", "newton_pin", "newton_object"
  bool IsMesh = false;  // true for the three mesh classes
};

// The loaded level. Every count equals the size of its array.
struct TQuake3BSP {
  int VertexCount = 0;
  int FaceCount = 0;
  int TextureCount = 0;
  int EntityCount = 0;
  int MeshVertCount = 0;
  int ModelCount = 0;
  int WaterCount = 0;
  int GoalCount = 0;
  int TriggerCount = 0;
  int ObjectCount = 0;
  int MeshCount = 0;
  std::vector<TBSPVertex> Vertices;
  std::vector<std::int32_t> MeshVerts;  // offsets added to a face's FirstVertex
  std::vector<TBSPFace> Faces;
  std::vector<TBSPModel> Models;
  std::vector<std::string> EntityLines;  // the entity text split into lines
  std::vector<TBSPEntity> Entities;
  std::vector<int> WaterVolumes;                        // entity indices of water volumes
  std::vector<int> GoalVolumes;                         // entity indices of goal volumes
  std::vector<int> TriggerVolumes;                      // entity indices of out-of-bounds and no-go volumes
  std::vector<std::unique_ptr<TNewtonObject>> Objects;  // the level's dynamic bodies, owned here
  std::vector<std::unique_ptr<TKezMesh>> Meshes;        // meshes loaded for the bodies
  int SpawnPointCount = 0;
  std::vector<TSpawnPoint> SpawnPoints;
  int NextSpawn = 0;      // index of the spawn point handed out next
  int BoundTexture = -1;  // LevelTextures index bound last while drawing
  bool HasVehicle = false;
  TVector3 VehicleSpawn;                // level units, system axes
  std::vector<TTexture> LevelTextures;  // one per texture record of the file
  std::vector<TBSPPlane> Planes;
  std::vector<TBSPBrush> Brushes;  // every brush of every model, as stored
  std::vector<TBSPBrushSide> BrushSides;
  std::vector<std::uint8_t> Lightmaps;  // whole lightmap pages, bspfile::kLightmapRecordSize each
  int LightmapCount = 0;
  TLevelLookCachePtr LookCache;  // what the look switches built for this level
  TLevelVisibility Visibility;   // tree, leaves and clusters for culling; may be unusable
};

// The level of the running program.
extern TQuake3BSP Level;
// LevelTextures index whose shader is a sky with six box images; -1 when the level has none.
extern int SkyTextureIndex;
// Scratch vertices for drawing one face; sized by LoadLevel, never grown while drawing.
extern std::vector<TBSPVertex> DrawVertices;

// ---- Loading ----

// A level file read and checked, not yet in use.
struct TLevelFile {
  TQuake3BSP Record;
  std::vector<std::string> StoredTextureNames;  // as stored (case and "/" kept), for finding images
  std::string SourceName;  // the file read, so that its game folder is searched for the content
};

// Reads and checks a level file (relative names resolve against the working directory) and
// changes nothing else. False, with the message for the user in error, when the file cannot be
// read, is too large to be a level, is not a level or is damaged.
bool ReadLevelFile(std::string_view fileName, TLevelFile& file, std::string& error);
// Makes a read level the running one: the old record is cleared (its objects and the scores go
// with it), then the drawing buffer, far plane, textures, shaders, sky box and the entities'
// bodies and volumes (into the current physics world). False, after a message and with the
// record left empty, only when setting up fails (out of memory).
bool InstallLevel(TQuake3BSP& level, TLevelFile&& file);
// ReadLevelFile, then InstallLevel. When the file is refused the user sees its message under the
// caption "Error", the record stays as it was and the result is false.
bool LoadLevel(TQuake3BSP& level, std::string_view fileName);
// Empties the record: every count 0, every array empty (objects and meshes released).
void ClearLevel(TQuake3BSP& level);

// ---- Entities and spawn points ----

// Reads the entity text (lump 0, the bytes as stored): spawn points, entity lines and entities.
// Malformed text gives fewer or emptier records, never a failure.
void ParseEntities(TQuake3BSP& level, std::string_view text);
// The next player start, cycling through them; spawnPoint is left alone when there is none.
void NextSpawnPoint(TQuake3BSP& level, TSpawnPoint& spawnPoint);
// Index of the first entity whose TargetName equals name ignoring case; -1 when none.
int FindEntityByTargetName(const TQuake3BSP& level, std::string_view name);
// Sets every entity's TargetIndex from its Target (-1 for none or no match).
void ResolveTargets(TQuake3BSP& level);

// ---- Drawing (GL context current, modelview = camera view, cull face GL_FRONT) ----

// Sky box, world polygons, dynamic objects and water volumes, in that order.
void DrawLevel(TQuake3BSP& level);
// One face at its world position.
void DrawFace(TQuake3BSP& level, int face);
// The polygon faces of brush model `model` (1 and up), moved so that its centre lands on offset.
void DrawModel(TQuake3BSP& level, const TVector3& offset, int model);
// One face of a brush model: each position becomes position - centre + offset.
void DrawModelFace(TQuake3BSP& level, int face, const TVector3& offset, const TVector3& centre);
// Every face of the water volumes' models, blended half-transparent.
void DrawWaterVolumes(TQuake3BSP& level);
// Each dynamic object at its matrix, in list order.
void DrawObjects(TQuake3BSP& level);
