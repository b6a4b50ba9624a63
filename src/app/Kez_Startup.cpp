// Start-up in its fixed order, and loading a level into a fresh physics world.
#include "app/Kez_Startup.h"

#include <GL/gl.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/OpenGL15.h"
#include "GlobalUnits/Timer.h"
#include "GlobalUnits/glDrawHelper.h"
#include "app/SandboxControls.h"
#include "app/ThreeDView_Engine.h"
#include "level/Kez_SkyBox.h"
#include "level/LevelContent.h"
#include "level/LevelImports.h"
#include "level/LevelLook.h"
#include "level/Q3BSP.h"
#include "materials/Kez_Shader_System.h"
#include "physics/Kez_Newton.h"
#include "physics/Kez_Newton_Objects.h"
#include "physics/PhysicsImports.h"
#include "platform/FileSystem.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "platform/PerfCounter.h"
#include "rules/Kez_Rules.h"

// The services the lower layers call upwards. Filled here, before any code runs (constant
// initialisation), so every program, tool and test that links the engine gets the same ones.
TLevelImports LevelImports{
    .ResetScores = ResetRules,
    .ReleaseObjectBodies = ReleaseObjectBodies,
    .SpawnEntities = SpawnEntities,
    .ReapplyProjection = ReapplyProjection,
};
TPhysicsImports PhysicsImports{
    .FootballFound = [] { FootballActive = true; },
    .BowlingFound = [] { BowlingActive = true; },
    .GoalRule = ApplyGoalRule,
    .WaterForce = ApplyWaterForce,
};

namespace {

// Installs the level read from its file in Level and starts it; its collision builds on a
// worker while the images load. False when it did not install.
bool InstallAndStartLevel(TLevelFile&& file) {
  const auto collision = BeginLevelCollision(file.Record);
  if (!InstallLevel(Level, std::move(file))) return false;
  StartLevel();
  return true;
}

// Reads the level file; says why when it is not a level.
bool ReadLevelOrSay(const std::string& fileName, TLevelFile& file) {
  std::string error;
  if (ReadLevelFile(fileName, file, error)) return true;
  platform::ShowMessage(error, "Error");
  return false;
}

// The level loader: true when fileName loaded into Level and started.
bool LoadStartLevel(const std::string& fileName) {
  TLevelFile file;
  return ReadLevelOrSay(fileName, file) && InstallAndStartLevel(std::move(file));
}

}  // namespace

bool InitView(int width, int height) {
  MaskFloatingPointExceptions();
  std::string error;
  if (!LoadGLLibraries(&error)) {
    platform::ShowMessage(error, "Error");
    return false;
  }
  glEnable(GL_TEXTURE_2D);
  glClearColor(ClearColor.x, ClearColor.y, ClearColor.z, 1.0f);
  glShadeModel(GL_SMOOTH);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  DetectQueuedSoftwareRasterizer();

  GLReady = true;
  CounterFrequency = platform::QueryPerformanceFrequency();
  if (!BuildOverlayFont()) {
    GLReady = false;
    platform::ShowMessage("OpenGL has no display lists left for the overlay font", "Error");
    return false;
  }
  SetupProjection(width, height);
  BaseDir = platform::ExecutableDir();
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_CULL_FACE);
  return true;
}

bool CreateEngine(const TStartupOptions& options) {
  // Long-lived objects, in this order.
  Camera = std::make_unique<TCamera>();
  HiResTimer = std::make_unique<THiResTimer>();
  SkyBox = std::make_unique<TSkyBox>();
  ShaderManager = std::make_unique<TShaderManager>(BaseDir + "\\");

  CreatePhysicsWorld();

  if (!options.baseFolder.empty() || !options.gameFolder.empty()) {
    std::string error;
    std::vector<std::string> messages;
    const bool mounted = SetContentFolders(options.baseFolder, options.gameFolder, error, messages);
    for (const std::string& m : messages) platform::ShowMessage(m, "Content");
    if (!mounted) {
      platform::ShowMessage("The content folders cannot be used: " + error, "Error");
      return false;
    }
  }
  if (!options.levelFile.empty()) {
    std::string file = options.levelFile;
    if (options.searchForLevel)
      if (std::string found = FindLevel(BaseDir, file); !found.empty()) file = std::move(found);
    LevelLoaded = LoadStartLevel(file);
    if (!LevelLoaded) {
      platform::ShowMessage("Map not found: " + options.levelFile, "Error");
      return false;
    }
  }
  // The collision primitives take random colours.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  return true;
}

bool StartEngine(int width, int height, const TStartupOptions& options) {
  return InitView(width, height) && CreateEngine(options);
}

void StartLevel() {
  BuildLevelCollision(Level);
  // Spawn record, zeroed: a level without a player start gives position (0, 0, 0), angle 0.
  TSpawnPoint spawn{};
  NextSpawnPoint(Level, spawn);
  const TVector3 position = spawn.Origin;
  const float angle = spawn.Angle;  // degrees
  Camera->ResetView(angle);
  Camera->Position = position;
  PlacePlayerBody(position);
  PlayerSize = StandSize;
}

bool OpenLevel(const std::string& fileName) {
  // Read and checked before anything changes: a file that is not a level leaves the open level,
  // its world and the player as they were.
  TLevelFile file;
  if (!ReadLevelOrSay(fileName, file)) return false;
  CreatePhysicsWorld();  // the previous world and its bodies are gone
  LevelLoaded = InstallAndStartLevel(std::move(file));
  return LevelLoaded;
}

void ShutdownEngine() {
  DiscardPendingFrame();
  ResetSandboxControls();  // thrown bodies, the grab, the simulation clock and the sandbox switches
  LevelLook = {};
  DestroyPhysicsWorld();  // its bodies, vehicles and drawn primitives go with it
  ClearLevel(Level);      // the level's objects, meshes and sky, and the games' scores
  DrawVertices = {};
  ShaderManager.reset();
  SkyBox.reset();
  HiResTimer.reset();
  Camera.reset();
  platform::ClearAsyncKeyState();
  platform::SetPerformanceCounterSource({});
  ResetGlobals();
  VisibilityCulling = false;  // the level drawing's switch, off as at start-up
}
