// Walking camera movement (acceleration, friction, speed limit, pitch clamp) and the view
// transforms of walking and riding, read back from a real GL modelview matrix.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/glMatrixHelper.h"
#include "app/Kez_Startup.h"
#include "platform/OffscreenGL.h"

namespace {

constexpr float kDt = 0.01f;

float Length(const TVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override { ShutdownEngine(); }
  void TearDown() override { ShutdownEngine(); }

  // Holds forward for n frames of kDt; returns the last displacement.
  TVector3 HoldForward(int frames) {
    TVector3 step;
    for (int i = 0; i < frames; ++i) {
      camera.MoveForward = true;
      step = camera.UpdateMovement(kDt);
    }
    return step;
  }

  TCamera camera;
};

TEST_F(CameraTest, FirstFrameOfForwardFromRest) {
  camera.ResetView(0);  // yaw 90: forward is +x
  camera.MoveForward = true;
  const TVector3 step = camera.UpdateMovement(kDt);
  // 2000 * 0.01 gained, 1000 * 0.01 lost to friction.
  EXPECT_NEAR(camera.Velocity.x, 10, 1e-4f);
  EXPECT_NEAR(camera.Velocity.z, 0, 1e-4f);
  EXPECT_EQ(camera.Velocity.y, 0);
  EXPECT_NEAR(step.x, 0.1f, 1e-6f);
  EXPECT_EQ(step.y, 0);
  EXPECT_NEAR(step.z, 0, 1e-6f);
  EXPECT_FALSE(camera.MoveForward || camera.MoveBackward || camera.MoveLeft || camera.MoveRight);
}

TEST_F(CameraTest, DirectionsFollowYawAndKeys) {
  struct Case {
    float startAngle;  // ResetView argument
    bool forward, backward, left, right;
    TVector3 direction;  // unit direction of the first frame's displacement
    float speed;         // velocity after the first frame
  };
  const float diagonal = 20 * std::sqrt(2.0f) - 10;  // not normalised: sqrt 2 faster
  const Case cases[] = {
      {0, true, false, false, false, {1, 0, 0}, 10},    // yaw 90 looks along +x
      {90, true, false, false, false, {0, 0, -1}, 10},  // yaw 0 looks along -z
      {90, false, true, false, false, {0, 0, 1}, 10},
      {90, false, false, false, true, {1, 0, 0}, 10},  // strafe right
      {90, false, false, true, false, {-1, 0, 0}, 10},
      {90, true, false, false, true, {0.70710678f, 0, -0.70710678f}, diagonal},
      {90, true, true, true, true, {0, 0, 0}, 0},  // opposing keys cancel
  };
  for (const Case& c : cases) {
    TCamera cam;
    cam.ResetView(c.startAngle);
    cam.MoveForward = c.forward;
    cam.MoveBackward = c.backward;
    cam.MoveLeft = c.left;
    cam.MoveRight = c.right;
    const TVector3 step = cam.UpdateMovement(kDt);
    EXPECT_NEAR(Length(cam.Velocity), c.speed, 1e-3f) << "start angle " << c.startAngle;
    EXPECT_NEAR(step.x, c.direction.x * c.speed * kDt, 1e-5f);
    EXPECT_NEAR(step.z, c.direction.z * c.speed * kDt, 1e-5f);
    EXPECT_EQ(step.y, 0);
  }
}

TEST_F(CameraTest, HeldKeySettlesBelowTheSpeedLimit) {
  // Steady state of v -> (v + 20 - 10) * max / (v + 20): the root of v^2 + (20 - max) v - 10 max.
  for (float maxSpeed : {40.0f, 100.0f, 200.0f}) {
    camera = TCamera{};
    camera.MaxSpeed = maxSpeed;
    const TVector3 step = HoldForward(3000);
    const float b = 20 - maxSpeed;
    const float settled = (-b + std::sqrt(b * b + 40 * maxSpeed)) / 2;
    EXPECT_NEAR(Length(camera.Velocity), settled, 0.01f) << "max speed " << maxSpeed;
    EXPECT_LT(Length(camera.Velocity), maxSpeed);
    EXPECT_NEAR(step.x, settled * kDt, 1e-4f);
  }
  camera = TCamera{};
  HoldForward(3000);
  EXPECT_NEAR(Length(camera.Velocity), 90.99f, 0.01f);  // the walking speed a player sees
}

TEST_F(CameraTest, FrictionStopsWithoutReversing) {
  struct Case {
    TVector3 velocity;
    TVector3 after;
  };
  const Case cases[] = {
      {{3, 0, 4}, {0, 0, 0}},  // length 5 < the 10 friction removes: stops dead
      {{-3, 0, 4}, {0, 0, 0}},    {{30, 0, -40}, {24, 0, -32}},  // length 50 -> 40 along the same direction
      {{0, 0, 9.99f}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    TCamera cam;
    cam.Velocity = c.velocity;
    const TVector3 step = cam.UpdateMovement(kDt);
    EXPECT_NEAR(cam.Velocity.x, c.after.x, 1e-4f);
    EXPECT_NEAR(cam.Velocity.z, c.after.z, 1e-4f);
    EXPECT_NEAR(step.x, c.after.x * kDt, 1e-6f);
    EXPECT_NEAR(step.z, c.after.z * kDt, 1e-6f);
  }
}

TEST_F(CameraTest, PitchIsClampedAndNeverLimitsWalking) {
  TCamera level;
  level.MoveForward = true;
  const TVector3 reference = level.UpdateMovement(kDt);

  struct Case {
    float pitch, clamped;
  };
  const Case cases[] = {{89, 89}, {95, 90}, {-90, -90}, {-400, -90}, {90, 90}};
  for (const Case& c : cases) {
    TCamera cam;
    cam.Pitch = c.pitch;
    cam.MoveForward = true;
    const TVector3 step = cam.UpdateMovement(kDt);
    EXPECT_EQ(cam.Pitch, c.clamped);
    EXPECT_EQ(step.x, reference.x) << "pitch " << c.pitch;
    EXPECT_EQ(step.z, reference.z) << "pitch " << c.pitch;
  }
}

TEST_F(CameraTest, EyeHeightFollowsPlayerSize) {
  camera.Position = {10, 5, 3};
  EXPECT_FLOAT_EQ(camera.EyePosition().y, 5 + 22.5f);
  PlayerSize = CrouchSize;
  EXPECT_FLOAT_EQ(camera.EyePosition().y, 5 + 8.0f);
  EXPECT_EQ(camera.EyePosition().x, 10);
  EXPECT_EQ(camera.EyePosition().z, 3);
}

// View transforms read back from the GL modelview matrix.
class CameraViewTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    std::string error;
    gl = platform::OffscreenGLContext::Create(8, 8, &error);
    ASSERT_TRUE(gl) << error;
    glMatrixMode(GL_MODELVIEW);
  }

  TMatrix4 Modelview() const {
    TMatrix4 m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.m);
    return m;
  }

  static TVector3 Transform(const TMatrix4& m, const TVector3& p) {
    TVector3 v = p;
    RotateVector(m, v);
    return {v.x + m[12], v.y + m[13], v.z + m[14]};
  }

  std::unique_ptr<platform::OffscreenGLContext> gl;
};

TEST_F(CameraViewTest, WalkingViewLooksFromTheEyeAlongPitchAndYaw) {
  struct Case {
    float pitch, yaw;
    bool crouched;
  };
  const Case cases[] = {{0, 90, false}, {0, 0, false}, {30, 45, false}, {-60, 200, true}, {90, -30, true}};
  for (const Case& c : cases) {
    PlayerSize = c.crouched ? CrouchSize : StandSize;
    camera.Position = {10, 5, -3};
    camera.Pitch = c.pitch;
    camera.Yaw = c.yaw;
    glLoadIdentity();
    camera.Apply();
    const TMatrix4 m = Modelview();

    const TVector3 eye = camera.EyePosition();
    const TVector3 atEye = Transform(m, eye);
    EXPECT_NEAR(Length(atEye), 0, 1e-4f) << "pitch " << c.pitch << " yaw " << c.yaw;

    // One unit along the view direction lands straight ahead, on -z.
    const float p = c.pitch * static_cast<float>(M_PI) / 180, y = c.yaw * static_cast<float>(M_PI) / 180;
    const TVector3 ahead{eye.x + std::sin(y) * std::cos(p), eye.y - std::sin(p),
                         eye.z - std::cos(y) * std::cos(p)};
    const TVector3 seen = Transform(m, ahead);
    EXPECT_NEAR(seen.x, 0, 1e-4f);
    EXPECT_NEAR(seen.y, 0, 1e-4f);
    EXPECT_NEAR(seen.z, -1, 1e-4f);
  }
}

TEST_F(CameraViewTest, RidingViewKeepsTheVehicleAheadAndBelow) {
  camera.VehicleMode = true;
  camera.VehicleAngleA = 0;
  camera.VehicleAngleB = -90;
  camera.VehicleOffset = {0, -20, -100};

  // Vehicle at the origin with identity orientation: translate (0, -20, -100) times rotate -90 about y.
  MatrixIdentity(camera.VehicleView);
  glLoadIdentity();
  glTranslatef(5, 5, 5);  // riding replaces whatever the modelview held
  camera.Apply();
  const TMatrix4 m = Modelview();
  const float expected[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, -20, -100, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-5f) << "element " << i;

  // Any vehicle pose: its origin sits 100 ahead and 20 below the eye, and the view turns with it
  // (the frame turned by -90 degrees about y sends the vehicle's +x axis back towards the eye).
  struct Pose {
    TVector3 angles, position;
  };
  const Pose poses[] = {
      {{0, 45, 0}, {100, 20, -300}}, {{10, -70, 5}, {-5, 0, 12}}, {{0, 180, 30}, {0, 50, 0}}};
  for (const Pose& pose : poses) {
    TMatrix4 vehicle;
    MatrixIdentity(vehicle);
    RotationFromEuler(vehicle, pose.angles);
    SetTranslation(vehicle, pose.position);
    camera.VehicleView = vehicle;
    InvertMatrix(camera.VehicleView);
    glLoadIdentity();
    camera.Apply();
    const TMatrix4 view = Modelview();
    const TVector3 origin = Transform(view, pose.position);
    EXPECT_NEAR(origin.x, 0, 1e-3f);
    EXPECT_NEAR(origin.y, -20, 1e-3f);
    EXPECT_NEAR(origin.z, -100, 1e-3f);
    TVector3 forward{1, 0, 0};
    RotateVector(vehicle, forward);
    const TVector3 tip = Transform(
        view, {pose.position.x + forward.x, pose.position.y + forward.y, pose.position.z + forward.z});
    EXPECT_NEAR(tip.x, 0, 1e-3f);
    EXPECT_NEAR(tip.y, -20, 1e-3f);
    EXPECT_NEAR(tip.z, -99, 1e-3f);
  }
}

}  // namespace
