// The engine side of start-up, shared by the window and the headless tools: GL state, font and
// projection, the long-lived objects, the physics world and the first level; and level opening.
#pragma once

#include <string>

struct TStartupOptions {
  // Level loaded at start-up, relative to the working directory. Empty: start without a level
  // (tools and tests that bring their own).
  std::string levelFile = "maps\\Playground.bsp";
  // A level named by the user is also looked for in the search path ("oa_dm1"); the default one
  // only where it is.
  bool searchForLevel = false;
  std::string baseFolder{}, gameFolder{};  // game folders searched after the program's folder
};

// With a current GL context for a view of width x height pixels: checks the GL entry points, sets
// the fixed GL state, builds the overlay font, sets the projection and BaseDir, and sets GLReady.
// False, with the reason shown to the user, when GL cannot be used (GLReady stays false).
bool InitView(int width, int height);

// Creates the long-lived objects and the physics world and loads options.levelFile. False, after
// the message "Map not found: " + file name, when that level does not load.
bool CreateEngine(const TStartupOptions& options = {});

// InitView, then CreateEngine.
bool StartEngine(int width, int height, const TStartupOptions& options = {});

// After every successful level load: level collision, camera and player body at the player start,
// standing size.
void StartLevel();

// Ends the engine session, however far start-up got: the physics world with its bodies and
// vehicles, the level, the long-lived objects (camera, timer, sky box, shader manager), the games'
// scores, the recorded keys, the counter source, and every global of Kez_Global.h back to its
// start-up value. Call it while the engine's GL context is still current: the primitives free their
// display lists in it. The window calls it when it closes; tools, tests and benchmarks before and
// after each run. Calling it again does nothing more.
void ShutdownEngine();

// One engine session as a scope: a clean engine on entry and on exit, however the scope ends.
class TEngineSession {
 public:
  TEngineSession() { ShutdownEngine(); }
  ~TEngineSession() { ShutdownEngine(); }
  TEngineSession(const TEngineSession&) = delete;
  TEngineSession& operator=(const TEngineSession&) = delete;
};

// File/Open after the file was chosen: the file is read first; when it is a level, a fresh
// physics world, the level and StartLevel. True when the new level loaded. A file that is refused
// (after its message) changes nothing: the open level, LevelLoaded and the player stay.
bool OpenLevel(const std::string& fileName);
