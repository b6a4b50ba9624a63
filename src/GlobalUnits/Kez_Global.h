// The engine's shared global state: view, switches, key state, player size, directories, and the
// forgiving number parsing and content lookup that levels and shader scripts share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "GlobalUnits/math3d.h"

// View and projection.
extern int ViewWidth, ViewHeight;  // pixels
extern float FieldOfView;          // degrees, vertical
extern float FarPlane;             // level units
extern float WorldSize;            // level units, largest extent of the level

// Switches.
extern bool View3DEnabled;
extern bool GLReady;
extern bool InVehicle;
extern bool ShowNewtonCollision;
extern bool Paused;
extern bool LevelLoaded;

// 1 while the key with that virtual-key code is held (as the key events left it).
extern std::array<std::uint8_t, 256> KeyState;

// (width, height, depth, eye height) in level units.
extern const TVector4 StandSize;
extern const TVector4 CrouchSize;
extern TVector4 PlayerSize;
extern bool PlayerContact;
extern TVector3 LastCameraStep;

extern std::uint32_t LogoTexture;  // GL texture name, 0 for none
extern TVector3 ClearColor;
extern TVector3 TextColor;
extern float FrameRate;  // frames per second
extern std::int64_t CounterFrequency;
extern std::int64_t LastCounter;
extern std::uint32_t FontListBase;
extern int MouseX, MouseY, MouseMode;

// Folder of the running executable, no trailing separator; content lives below it.
extern std::string BaseDir;
// Threads that decode a level's images while it opens, the GL thread among them; 0: the default
// (KEZ_DECODE_THREADS from the environment, else the machine's processors), 1: no worker threads.
extern int ImageDecodeThreads;
// Game sub-folder below BaseDir; always empty.
extern std::string GameDir;

// Decimal text to a number; 0 when the text is not a number. Never fails.
double ParseFloat(std::string_view s);
// Decimal or hexadecimal ("$", "x", "0x") text to a 32-bit integer; 0 when it is not one.
std::int32_t ParseInt(std::string_view s);
// BaseDir + "\" + GameDir + "\" + name when that file exists, else "". Names that would lead
// outside BaseDir give "".
std::string FindGameFile(std::string_view name);

// Puts every global above back to its start-up value (BaseDir and GameDir empty). ShutdownEngine
// (app/Kez_Startup.h) calls it as part of ending the whole engine session.
void ResetGlobals();
