// Keys, mouse look, menu switches and the walking frame, driven through the engine's entry points.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/Timer.h"
#include "app/Kez_Engine.h"
#include "app/Kez_Startup.h"
#include "platform/Keyboard.h"
#include "platform/OffscreenGL.h"
#include "platform/PerfCounter.h"

namespace {

// Code of the Shift key, used directly as an index into KeyState.
constexpr int kShift = platform::VK_SHIFT;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shuts down first so globals left by earlier tests are reset; the camera is recreated because
    // ProcessInput writes its movement flags.
    ShutdownEngine();
    Camera = std::make_unique<TCamera>();
  }
  void TearDown() override { ShutdownEngine(); }

  // One frame's input with exactly these keys held (as key events would have left them).
  void Frame() { ProcessInput(); }
};

TEST_F(EngineTest, PauseTogglesOncePerKeyDown) {
  FormKeyDown('P');
  Frame();
  EXPECT_TRUE(Paused);
  // The toggle clears the key's entry, so a held P does not toggle again on later frames.
  EXPECT_EQ(KeyState['P'], 0);
  Frame();
  Frame();
  EXPECT_TRUE(Paused) << "a held key toggles again only on its next key-down";

  FormKeyDown('W');
  Frame();
  EXPECT_FALSE(Camera->MoveForward) << "movement keys do nothing while paused";

  FormKeyDown('P');  // auto-repeat
  // The unpause and the still-held W act in the same frame, so movement is read after the pause
  // toggle.
  Frame();
  EXPECT_FALSE(Paused);
  EXPECT_TRUE(Camera->MoveForward);
  FormKeyUp('P');
  Frame();
  EXPECT_FALSE(Paused);
}

TEST_F(EngineTest, MovementKeysSetTheCameraFlags) {
  struct Case {
    int key;
    bool TCamera::*flag;
  };
  const Case cases[] = {{'W', &TCamera::MoveForward},
                        {'S', &TCamera::MoveBackward},
                        {'A', &TCamera::MoveLeft},
                        {'D', &TCamera::MoveRight}};
  for (const Case& c : cases) {
    *Camera = TCamera{};
    // Camera and every key are reset per case, so exactly one direction flag may end up set.
    KeyState.fill(0);
    FormKeyDown(c.key);
    Frame();
    EXPECT_TRUE((*Camera).*c.flag) << "key " << static_cast<char>(c.key);
    EXPECT_EQ(Camera->MoveForward + Camera->MoveBackward + Camera->MoveLeft + Camera->MoveRight, 1);
  }
}

TEST_F(EngineTest, CrouchBeatsRunAndRunEndsOnRelease) {
  // Crouch and run act only with a level loaded (see the next test); speeds are 100 walking, 200
  // running and 40 crouching.
  LevelLoaded = true;
  struct Step {
    bool crouch, run;
    float maxSpeed;
    bool crouched;
  };
  // Successive frames with the keys held as given.
  const Step steps[] = {
      {false, true, 200, false},   // run
      {false, false, 100, false},  // run released
      {true, true, 40, true},      // both: crouching wins
      {true, false, 40, true},     // Shift released, X still held
      {false, true, 200, false},   // X released: stands up (100), then Shift runs
      {false, false, 100, false},
  };
  int frame = 0;
  for (const Step& s : steps) {
    // Key entries are set directly each frame, which stands for keys held or released between
    // frames.
    KeyState['X'] = s.crouch;
    KeyState[kShift] = s.run;
    Frame();
    EXPECT_EQ(Camera->MaxSpeed, s.maxSpeed) << "frame " << frame;
    EXPECT_EQ(PlayerSize.y, s.crouched ? CrouchSize.y : StandSize.y) << "frame " << frame;
    ++frame;
  }
}

TEST_F(EngineTest, CrouchRunAndJumpNeedALevel) {
  FormKeyDown('X');
  FormKeyDown(kShift);
  FormKeyDown('Z');
  PlayerContact = true;
  // No level is loaded, so crouch, run and jump are all ignored: the body stays standing, speed
  // stays 100 and the contact is not consumed.
  Frame();
  EXPECT_EQ(PlayerSize.y, StandSize.y);
  EXPECT_EQ(Camera->MaxSpeed, 100);
  EXPECT_TRUE(PlayerContact);
}

TEST_F(EngineTest, StandsUpInTheFirstUnpausedFrame) {
  LevelLoaded = true;
  Camera->Position = {0, 30, 0};
  FormKeyDown('X');
  Frame();
  ASSERT_EQ(PlayerSize.y, CrouchSize.y);

  FormKeyDown('P');
  Frame();  // paused
  // Releasing X while paused does not stand the player up.
  FormKeyUp('X');
  Frame();
  Frame();
  EXPECT_EQ(PlayerSize.y, CrouchSize.y) << "stays crouched while paused";
  EXPECT_EQ(Camera->Position.y, 30);

  FormKeyDown('P');
  Frame();  // the pause ends in this frame, after its stand-up check
  EXPECT_FALSE(Paused);
  EXPECT_EQ(PlayerSize.y, CrouchSize.y);
  // This frame ran its stand-up check while still paused, so the body stays crouched at speed 40
  // until the next frame.
  EXPECT_EQ(Camera->MaxSpeed, 40);

  Frame();
  EXPECT_EQ(PlayerSize.y, StandSize.y);
  EXPECT_EQ(Camera->Position.y, 30 + 45 - 16);  // raised so the taller body does not sink
  EXPECT_EQ(Camera->MaxSpeed, 100);
}

TEST_F(EngineTest, JumpOnlyOnContact) {
  LevelLoaded = true;
  FormKeyDown('Z');
  Frame();
  EXPECT_FALSE(PlayerContact);  // in mid-air: nothing to consume

  PlayerContact = true;  // the physics reports ground contact
  Frame();
  // Jumping takes the contact flag; a second frame with Z held finds no contact left and does
  // nothing more.
  EXPECT_FALSE(PlayerContact) << "the jump consumes the contact";
  Frame();
  EXPECT_FALSE(PlayerContact);
  EXPECT_EQ(KeyState['Z'], 1) << "jump is a held key, its entry stays";

  Paused = true;
  PlayerContact = true;
  Frame();
  EXPECT_TRUE(PlayerContact) << "no jump while paused";
}

TEST_F(EngineTest, ResetKeyIgnoredWithoutBowling) {
  LevelLoaded = true;
  FormKeyDown('R');
  Frame();
  Frame();
  // Unlike P, an R press is not consumed here, so its entry stays set.
  EXPECT_EQ(KeyState['R'], 1);
}

TEST_F(EngineTest, KeyCodesOutsideTheTableAreIgnored) {
  for (int key : {-1, 256, 0x1000, 65535}) {
    FormKeyDown(key);
    FormKeyUp(key);
  }
  // Codes below 0 or above 255 change no entry; 255 is the highest code that is stored.
  for (std::uint8_t k : KeyState) EXPECT_EQ(k, 0);
  FormKeyDown(255);
  EXPECT_EQ(KeyState[255], 1);
  FormKeyUp(255);
  EXPECT_EQ(KeyState[255], 0);
}

TEST_F(EngineTest, MouseLookTurnsAThirdOfADegreePerPixel) {
  struct Case {
    TMouseButton button;
    bool view3D;
    float pitch, yaw;  // after pressing at (100, 100) and dragging to (130, 70), then (133, 76)
  };
  // The drags total dx = 33 and dy = -24, so at a third of a degree per pixel the yaw rises by 11
  // from 90 and the pitch falls by 8; only the left button with the 3D view enabled turns the
  // camera.
  const Case cases[] = {
      {TMouseButton::Left, true, -8, 90 + 11},
      {TMouseButton::Right, true, 0, 90},
      {TMouseButton::Middle, true, 0, 90},
      {TMouseButton::Left, false, 0, 90},
  };
  for (const Case& c : cases) {
    *Camera = TCamera{};
    View3DEnabled = c.view3D;
    // Reset per case so that each release can be seen to leave the mouse mode at 0.
    MouseMode = 0;
    MainViewMouseDown(c.button, 100, 100);
    MainViewMouseMove(130, 70);
    MainViewMouseMove(133, 76);
    EXPECT_NEAR(Camera->Pitch, c.pitch, 1e-4f);
    EXPECT_NEAR(Camera->Yaw, c.yaw, 1e-4f);
    MainViewMouseUp(c.button, 133, 76);
    EXPECT_EQ(MouseMode, 0);
    MainViewMouseMove(200, 200);
    EXPECT_NEAR(Camera->Yaw, c.yaw, 1e-4f) << "no turning after the release";
  }

  // Not clamped by the look itself; the paused keyboard does not stop it.
  *Camera = TCamera{};
  View3DEnabled = true;
  Paused = true;
  MainViewMouseDown(TMouseButton::Left, 0, 0);
  // A drop of 300 pixels gives a pitch of 100, beyond 90, and 1 pixel across adds a third of a
  // degree to the yaw.
  MainViewMouseMove(1, 300);
  EXPECT_NEAR(Camera->Pitch, 100, 1e-4f);
  EXPECT_NEAR(Camera->Yaw, 90 + 1.0f / 3, 1e-4f);
}

TEST_F(EngineTest, MenuSwitches) {
  ShowNewtonCollision1Click();
  EXPECT_TRUE(ShowNewtonCollision);
  ShowNewtonCollision1Click();
  EXPECT_FALSE(ShowNewtonCollision);

  Disable3DView1Click();
  EXPECT_FALSE(View3DEnabled);
  Disable3DView1Click();
  EXPECT_TRUE(View3DEnabled);

  InVehicle1Click();
  EXPECT_TRUE(InVehicle);
  // Switching the vehicle on also sets the camera's vehicle mode, and switching it off clears
  // both.
  EXPECT_TRUE(Camera->VehicleMode);
  InVehicle1Click();
  EXPECT_FALSE(InVehicle);
  EXPECT_FALSE(Camera->VehicleMode);
}

// Whole frames on a real GL context, with the counter stepped by hand.
class SceneTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string error;
    // 16 by 16 is enough, since only GL state and matrices are read, never pixels.
    gl = platform::OffscreenGLContext::Create(16, 16, &error);
    ASSERT_TRUE(gl) << error;
    platform::SetPerformanceCounterSource([this] { return counter; });
    // Created after the counter source is set, so the timer's starting count comes from the test
    // counter.
    HiResTimer = std::make_unique<THiResTimer>();
    glMatrixMode(GL_MODELVIEW);
  }
  void TearDown() override {
    HiResTimer.reset();
    platform::SetPerformanceCounterSource({});
    EngineTest::TearDown();
  }

  void RunFrame(double seconds) {
    // Advances at 1e9 counts per second, the rate at which 0.01 seconds reads back as a FrameTime
    // of 0.01 below.
    counter += static_cast<std::int64_t>(seconds * 1e9);
    UpdateScene();
  }

  std::int64_t counter = 1'000'000'000;
  std::unique_ptr<platform::OffscreenGLContext> gl;
};

TEST_F(SceneTest, WalkingFrameUsesTheMeasuredTimeStep) {
  Camera->ResetView(0);  // looking along +x
  FormKeyDown('W');
  RunFrame(0.01);
  EXPECT_DOUBLE_EQ(HiResTimer->FrameTime, 0.01);
  // 0.1 units this frame; the body is driven at 50 times the frame's displacement.
  EXPECT_NEAR(LastCameraStep.x, 5, 1e-4f);
  EXPECT_EQ(LastCameraStep.y, 0);
  EXPECT_NEAR(LastCameraStep.z, 0, 1e-5f);
  EXPECT_FALSE(Camera->MoveForward) << "the movement flags live for one frame";

  FormKeyUp('W');
  // Five frames without W let friction bring the step back to exactly zero.
  for (int i = 0; i < 5; ++i) RunFrame(0.01);
  EXPECT_EQ(LastCameraStep.x, 0) << "friction has stopped the walk";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneTest, FrameLeavesTheCameraViewOnTheModelview) {
  Camera->Position = {10, 0, -4};
  Camera->Pitch = 20;
  Camera->Yaw = 30;
  RunFrame(0.02);

  GLfloat actual[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, actual);
  // The reference is rebuilt from identity with Camera->Apply, so the frame must end with the
  // camera's view as the whole modelview matrix.
  glLoadIdentity();
  Camera->Apply();
  GLfloat expected[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, expected);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "element " << i;

  GLint cullFace = 0;
  glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
  EXPECT_EQ(cullFace, GL_BACK);
}

TEST_F(SceneTest, VehicleSwitchIsUndoneWithoutAVehicle) {
  InVehicle1Click();
  ASSERT_TRUE(Camera->VehicleMode);
  // The level has no vehicle, so one scene update undoes the switch and clears the camera's
  // vehicle mode too.
  RunFrame(0.01);
  EXPECT_FALSE(InVehicle);
  EXPECT_FALSE(Camera->VehicleMode);
}

TEST_F(SceneTest, PausedFramesStillTurnAndRun) {
  Camera->ResetView(0);
  FormKeyDown('P');
  FormKeyDown('W');
  // P is handled before W in the same frame, so W does not move, while the timer still measures
  // the frame.
  RunFrame(0.01);
  ASSERT_TRUE(Paused);
  EXPECT_EQ(LastCameraStep.x, 0) << "paused: W does not move";
  EXPECT_DOUBLE_EQ(HiResTimer->FrameTime, 0.01) << "the timer runs on";
}

}  // namespace
