// Loads a level exactly as the program does and summarises what the loader made of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "level/LevelBrushes.h"
#include "level/LevelLook.h"
#include "level/LevelLookRender.h"
#include "level/Q3BSP.h"

namespace kezinspect {

struct LevelSummary {
  std::string file;   // the level file as resolved
  std::string magic;  // four characters of the header
  std::int32_t version = 0;
  bool loaded = false;
  std::vector<std::string> messages;  // every message the loader showed
  int vertices = 0, faces = 0, meshVertices = 0, models = 0, textures = 0, entities = 0, spawnPoints = 0;
  int polygonFaces = 0, patchFaces = 0, meshFaces = 0, billboardFaces = 0, otherFaces = 0;
  float worldSize = 0, farPlane = 0;  // level units
  std::vector<TSpawnPoint> spawns;
  std::vector<std::string> classNames;  // distinct, sorted
  std::vector<std::string> textureNames;
  std::vector<bool> textureHasImage;
  int texturesWithImage = 0;
  int skyTextureIndex = -1;
  bool culling = false;          // the visibility data can cull the world's faces
  std::string cullingProblem;    // why not, when it cannot
  int clusters = 0, leaves = 0;  // of the visibility data, 0 when it cannot be used
  double loadSeconds = 0;
  TLevelLook lookSwitches;                // the look the level was loaded with
  int lightmapPages = 0;                  // in the file
  int brushes = 0;                        // of the world model
  int solidBrushes = 0, clipBrushes = 0;  // of those: blocking everything, blocking the player only
  TLookSummary look;                      // what the switches built
  double lookSeconds = 0;                 // building it, after the load
};

// The level file a user means: the path as given (relative to the working directory) or, when
// nothing is there, the name in the search path (the content folder first). Empty when none.
std::string FindLevelFile(const std::string& path, const std::string& contentDir);

// Loads fileName into Level with BaseDir = contentDir and the look switches (a GL context must be
// current for the textures), builds what the switches draw with and fills the summary. False
// when the loader refused the file.
bool InspectLevel(const std::string& fileName, const std::string& contentDir, LevelSummary& summary,
                  const TLevelLook& look = {});

// The summary as one JSON object.
std::string SummaryJson(const LevelSummary& summary);

}  // namespace kezinspect
