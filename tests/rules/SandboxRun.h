// Runs of the headless runner on the Playground that record, after every frame, what the sandbox
// tests look at: the thrown bodies, the level's objects and the camera.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "PlayRunner.h"
#include "PlayScript.h"
#include "TestSupport.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton_Objects.h"
#include "physics/PickSpring.h"
#include "rules/Kez_Sandbox.h"

struct TFrameRecord {
  std::vector<TVector3> thrown;   // centres, oldest first
  std::vector<TVector3> objects;  // the level's objects in list order
  TVector3 camera;
  TVector3 eye;            // the eye point of the walking view
  TVector3 picked;         // the held point of a grabbed body
  float grabDistance = 0;  // 0 while nothing is held
};

struct TSandboxRun {
  kezplay::PlayState state;
  std::vector<TFrameRecord> frames;  // one per frame, in order
  TVector3 levelMins, levelMaxs;     // the box of the level's static world
};

inline TVector3 Centre(const TNewtonObject& object) {
  return {object.Matrix[12], object.Matrix[13], object.Matrix[14]};
}

inline TSandboxRun RunSandbox(const std::string& script, double seconds, double frameRate = 60,
                              const std::string& level = "maps/Playground.bsp") {
  TSandboxRun run;
  std::vector<kezplay::PlayCommand> commands;
  std::string error;
  EXPECT_TRUE(kezplay::ParseScript(script, &commands, &error)) << error;
  kezplay::RunOptions options;
  options.levelFile = level;
  options.seconds = seconds;
  options.frameRate = frameRate;
  options.contentDir = testsupport::BinDir();
  options.width = 160;
  options.height = 120;
  options.afterFrame = [&run](int) {
    TFrameRecord r;
    for (const auto& object : ThrownBodies()) r.thrown.push_back(Centre(*object));
    for (const auto& object : Level.Objects) r.objects.push_back(Centre(*object));
    r.camera = Camera->Position;
    r.eye = {r.camera.x, r.camera.y + PlayerSize.w, r.camera.z};
    r.picked = PickedPoint();
    r.grabDistance = GrabDistance();
    run.frames.push_back(std::move(r));
    if (!Level.Models.empty()) {
      run.levelMins = Level.Models[0].Mins;
      run.levelMaxs = Level.Models[0].Maxs;
    }
  };
  EXPECT_TRUE(kezplay::RunPlay(options, commands, &run.state, &error)) << error;
  return run;
}

inline float Distance(const TVector3& a, const TVector3& b) {
  TVector3 d;
  Subtract(a, b, d);
  return std::sqrt(Dot(d, d));
}
