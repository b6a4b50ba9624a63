// The vehicle joint on real Bullet: a 50-mass box on four ray-cast tires over a flat floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "physics/newtonimport.h"

namespace {

// Gravity is used twice: Gravity turns it into the chassis weight, and NewtonVehicleBalanceTires
// takes it to balance the suspension, so both see the same value.
constexpr float kG = 19.8f;  // units/s²
constexpr float kMass = 50;
// kRadius and kLength go to every tire. With the tire pivots 5 below the chassis centre, the
// settled chassis height comes to 5 + 0.625 + 5 = 10.625.
constexpr float kRadius = 5, kLength = 1.25f;
// One step of 1/60 s. Simulate(3) runs lround(3 / kDt) = 180 updates.
constexpr float kDt = 1 / 60.0f;

using Matrix = std::array<float, 16>;

// The rotation is the identity and the translation sits in elements 12, 13 and 14. The tests read
// x, y and z back from those same slots.
Matrix At(float x, float y, float z) { return Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// The force is set again on every callback, here 19.8 * 50 = 990 pointing down.
void Gravity(NewtonBody* body) {
  const float force[3] = {0, -kG * kMass, 0};
  NewtonBodySetForce(body, force);
}

// What the tire callback applies to every tire in the next steps.
struct TRequest {
  float torque = 0, steer = 0;
  bool brake = false;
};
// The tire callback receives only the joint, so the request and the run count live at namespace
// scope. SetUp clears both before each test.
TRequest Request;
int CallbackRuns = 0;

void ApplyRequest(NewtonJoint* vehicle) {
  ++CallbackRuns;
  // Tire ids are walked from the first until the next id is 0.
  for (int id = NewtonVehicleGetFirstTireID(vehicle); id; id = NewtonVehicleGetNextTireID(vehicle, id)) {
    NewtonVehicleSetTireTorque(vehicle, id, Request.torque);
    // Only ids 3 and 4 steer. These are the tires at x -10, which lead when torque drives the car
    // towards -x.
    NewtonVehicleSetTireSteerAngle(vehicle, id, id > 2 ? Request.steer : 0);
    if (Request.brake) {
      // While the brake is requested, each callback sets every tire's brake to the maximum
      // acceleration the joint calculates for it.
      NewtonVehicleTireSetBrakeAcceleration(vehicle, id,
                                            NewtonVehicleTireCalculateMaxBrakeAcceleration(vehicle, id), -50);
    }
  }
}

class VehicleJointTest : public ::testing::Test {
 protected:
  // Some tests call SetUp again to start over in a new world. Because ids is cleared first, the
  // tire ids come out as 1 to 4 again.
  void SetUp() override {
    Request = {};
    CallbackRuns = 0;
    ids.clear();
    world = NewtonCreate();
    NewtonCollision* tree = NewtonCreateTreeCollision(world.get(), nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    const float half = 2000;
    // Triangles a and b together cover the square floor at y 0, running from -2000 to 2000 in x
    // and z.
    const float a[9] = {-half, 0, -half, -half, 0, half, half, 0, half};
    const float b[9] = {-half, 0, -half, half, 0, half, half, 0, -half};
    NewtonTreeCollisionAddFace(tree, 3, a, 3 * sizeof(float), 1);
    NewtonTreeCollisionAddFace(tree, 3, b, 3 * sizeof(float), 1);
    NewtonTreeCollisionEndBuild(tree, 1);
    NewtonCreateBody(world.get(), tree);
    NewtonReleaseCollision(world.get(), tree);
    const float lo[3] = {-half, -half, -half}, hi[3] = {half, half, half};
    NewtonSetWorldSize(world.get(), lo, hi);

    NewtonCollision* box = NewtonCreateBox(world.get(), 25, 10, 15, nullptr);
    chassis = NewtonCreateBody(world.get(), box);
    NewtonReleaseCollision(world.get(), box);
    // These are the box inertias for mass 50 and sides 25, 10, 15. For example, Ixx = 50/12 * (10²
    // + 15²) = 1354.17.
    NewtonBodySetMassMatrix(chassis, kMass, 1354.17f, 3541.67f, 3020.83f);
    NewtonBodySetForceAndTorqueCallback(chassis, Gravity);
    // Auto-freeze is off, so the car is still stepped after it comes to rest and the tire callback
    // keeps running.
    NewtonBodySetAutoFreeze(chassis, 0);
    // The chassis starts at y 12, above its rest height of 10.625, so it drops onto its tires.
    const Matrix start = At(0, 12, 0);
    NewtonBodySetMatrix(chassis, start.data());
    const float up[3] = {0, 1, 0};
    joint = NewtonConstraintCreateVehicle(world.get(), up, chassis);
    NewtonVehicleSetTireCallback(joint, ApplyRequest);
    const float pin[3] = {0, 0, 1};
    for (const auto& p : kTires) {
      const Matrix local = At(p[0], p[1], p[2]);
      // Each tire's user data points to its own userData slot. ids.size() before the push gives
      // the indices 0 to 3.
      ids.push_back(NewtonVehicleAddTire(joint, local.data(), pin, 5, 4, kRadius, 1, 1, kLength,
                                         &userData[ids.size()], 0));
    }
    // The balance is applied only once all four tires have been added.
    NewtonVehicleBalanceTires(joint, kG);
  }

  void Simulate(float seconds) {
    // The step count is rounded, so Simulate(1.5f) runs 90 updates and Simulate(0.1f) runs 6.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) NewtonUpdate(world.get(), kDt);
  }
  Matrix ChassisMatrix() const {
    Matrix m;
    NewtonBodyGetMatrix(chassis, m.data());
    return m;
  }
  std::array<float, 3> Velocity() const {
    std::array<float, 3> v;
    NewtonBodyGetVelocity(chassis, v.data());
    return v;
  }
  float Speed() const {
    const auto v = Velocity();
    return std::hypot(v[0], v[1], v[2]);
  }
  // Degrees between the chassis up axis and world up.
  float TiltDegrees() const {
    // Element 5 is the y component of the chassis up axis, which is the cosine of the tilt. The
    // clamp keeps rounding from taking acos outside its domain.
    return std::acos(std::clamp(ChassisMatrix()[5], -1.0f, 1.0f)) * 180 / 3.14159265f;
  }

  // kTires lists the tires in the order they are added, so tire id n sits at kTires[n - 1].
  static constexpr std::array<std::array<float, 3>, 4> kTires{
      {{10, -5, 10}, {10, -5, -10}, {-10, -5, -10}, {-10, -5, 10}}};
  NewtonWorldPtr world;
  NewtonBody* chassis = nullptr;
  NewtonJoint* joint = nullptr;
  std::vector<int> ids;
  // Only the addresses of these slots are compared. The values are never read.
  std::array<int, 4> userData{};
};

TEST_F(VehicleJointTest, TiresWalkInTheOrderAddedWithTheirUserData) {
  ASSERT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
  std::vector<void*> walked;
  for (int id = NewtonVehicleGetFirstTireID(joint); id; id = NewtonVehicleGetNextTireID(joint, id))
    walked.push_back(NewtonVehicleGetTireUserData(joint, id));
  EXPECT_EQ(walked, (std::vector<void*>{&userData[0], &userData[1], &userData[2], &userData[3]}));
  // Ids 0 and 5 are outside the four tires and give null. The next id after the last tire is 0.
  EXPECT_EQ(NewtonVehicleGetTireUserData(joint, 0), nullptr);
  EXPECT_EQ(NewtonVehicleGetTireUserData(joint, 5), nullptr);
  EXPECT_EQ(NewtonVehicleGetNextTireID(joint, 4), 0);
}

TEST_F(VehicleJointTest, BalancedCarSettlesLevelWithTiresHalfwayDown) {
  Simulate(3);
  const Matrix m = ChassisMatrix();
  // Contact at y 0: the hub is one radius up, the pivot half the travel above the hub.
  EXPECT_NEAR(m[13], kRadius + kLength / 2 + 5, 0.1f);
  EXPECT_NEAR(m[12], 0, 0.05f);
  EXPECT_NEAR(m[14], 0, 0.05f);
  EXPECT_LT(TiltDegrees(), 0.5f);
  EXPECT_LT(Speed(), 0.05f);
  // The tire callback runs in each update, so close to one run for each of the 180 steps.
  EXPECT_GT(CallbackRuns, 170);
  for (int id : ids) {
    EXPECT_EQ(NewtonVehicleTireIsAirBorne(joint, id), 0);
    Matrix tire;
    NewtonVehicleGetTireMatrix(joint, id, tire.data());
    const auto& p = kTires[static_cast<size_t>(id - 1)];
    EXPECT_NEAR(tire[12], p[0], 0.05f);
    EXPECT_NEAR(tire[13], kRadius, 0.1f) << "hub one radius above the floor";
    EXPECT_NEAR(tire[14], p[2], 0.05f);
    // Element 10 is the z component of the tire's z axis.
    EXPECT_NEAR(tire[10], 1, 1e-3f) << "the tire's z axis is its pin";
  }
}

TEST_F(VehicleJointTest, TorqueRollsTheCarTowardsPinCrossUp) {
  struct Case {
    float torque;
    float direction;  // sign of the x motion
  };
  // Each case calls SetUp, so it starts from a fresh world with a level car.
  for (const Case c : {Case{2000, -1}, Case{-2000, 1}}) {
    SetUp();
    // The car settles for a second before torque is applied.
    Simulate(1);
    Request.torque = c.torque;
    Simulate(1.5f);
    const auto v = Velocity();
    EXPECT_GT(v[0] * c.direction, 10) << "torque " << c.torque;
    EXPECT_LT(std::fabs(v[2]), 0.5f);
    const float rolling = NewtonVehicleGetTireLongitudinalSpeed(joint, 1);
    EXPECT_NEAR(rolling, -v[0], 0.5f) << "rolling speed runs along pin × up = -x";
    // Omega is the rolling speed over the radius. For example, 30 units/s gives 6 rad/s.
    EXPECT_NEAR(NewtonVehicleGetTireOmega(joint, 1), rolling / kRadius, 1e-3f);
    EXPECT_LT(TiltDegrees(), 5);
  }
}

TEST_F(VehicleJointTest, PositiveSteerTurnsTowardsThePin) {
  Simulate(1);
  Request.torque = 2000;
  Request.steer = 0.5f;
  Simulate(2);
  const auto v = Velocity();
  EXPECT_GT(v[2], 5) << "heading -x, a positive steer turns towards +z";
  EXPECT_NEAR(NewtonVehicleGetTireSteerAngle(joint, 3), 0.5f, 1e-6f);
  EXPECT_EQ(NewtonVehicleGetTireSteerAngle(joint, 1), 0);
  EXPECT_LT(TiltDegrees(), 10);
}

TEST_F(VehicleJointTest, CarCoastsToAStopAndBrakesFaster) {
  // Full brakes stop it in well under the time it takes to roll out.
  Simulate(1);
  Request.torque = 2000;
  Simulate(2);
  const float cruising = Speed();
  ASSERT_GT(cruising, 20);
  // Clearing the request first drops the torque and steer, so only the brake acts.
  Request = {};
  Request.brake = true;
  float braked = 0;
  // Time is counted in 0.1 s slices. The cap of 10 ends the loop even if the car never slows below
  // 0.2.
  while (Speed() > 0.2f && braked < 10) {
    Simulate(0.1f);
    braked += 0.1f;
  }
  EXPECT_LT(braked, 4.0f) << "from " << cruising << " units/s";

  // The same car is rebuilt and driven the same way, then left to coast with no brake.
  SetUp();
  Simulate(1);
  Request.torque = 2000;
  Simulate(2);
  Request = {};
  float rolled = 0;
  while (Speed() > 0.2f && rolled < 30) {
    Simulate(0.1f);
    rolled += 0.1f;
  }
  EXPECT_LT(rolled, 30) << "rolling resistance brings it to rest";
  EXPECT_GT(rolled, braked * 2);
  Simulate(2);
  EXPECT_LT(Speed(), 0.2f) << "and it stays at rest";
}

TEST_F(VehicleJointTest, TireInTheAirIsAirborneAndIgnoresTheBrake) {
  // At 200 the tires are far out of reach of the floor.
  Matrix high = At(0, 200, 0);
  NewtonBodySetMatrix(chassis, high.data());
  NewtonUpdate(world.get(), kDt);
  for (int id : ids) EXPECT_EQ(NewtonVehicleTireIsAirBorne(joint, id), 1);
  Request.brake = true;
  const float v[3] = {-30, 0, 0};
  NewtonBodySetVelocity(chassis, v);
  NewtonUpdate(world.get(), kDt);
  // Expected velocity is -30 * (1 - 0.1 / 60) ≈ -29.95.
  EXPECT_NEAR(Velocity()[0], -30 * (1 - 0.1f * kDt), 0.05f) << "only damping slows a car in the air";
}

TEST_F(VehicleJointTest, ResetStopsTheSuspensionAndDestroyingTheChassisTakesTheJoint) {
  Simulate(1);
  NewtonVehicleReset(joint);
  Matrix tire;
  NewtonVehicleGetTireMatrix(joint, 1, tire.data());
  // After the reset, tire 1's hub hangs kLength plus 5 below the chassis centre.
  EXPECT_NEAR(tire[13], ChassisMatrix()[13] - 5 - kLength, 1e-3f) << "reset hangs the tires at full drop";
  NewtonDestroyBody(world.get(), chassis);
  Simulate(0.5f);  // no vehicle left to step
  int bodies = 0;
  NewtonWorldForEachBodyDo(world.get(), [&](NewtonBody*) { ++bodies; });
  // Only the floor body remains: the chassis is gone, and the world still updates without its
  // vehicle.
  EXPECT_EQ(bodies, 1);
}

}  // namespace
