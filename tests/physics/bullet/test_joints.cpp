// The up-vector joint on real Bullet.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "physics/bullet/BulletFixture.h"

namespace {

using namespace bullettest;

using JointTest = WorldTest;

TEST_F(JointTest, UpVectorJointKeepsTheBodyUpright) {
  NewtonBody* box = MakeBox(world.get(), 4, At(0, 50, 0));
  const float pin[3] = {0, 1, 0};
  ASSERT_NE(NewtonConstraintCreateUpVector(world.get(), pin, box), nullptr);
  const float spin[3] = {3, 2, 5};
  NewtonBodySetOmega(box, spin);
  float omega[3];
  NewtonBodyGetOmega(box, omega);
  // The joint keeps the body's y axis on the pin, so of the spin {3, 2, 5} only the part about
  // that axis, 2, survives; the other two parts must read back as exactly zero.
  EXPECT_EQ((std::array<float, 3>{omega[0], omega[1], omega[2]}), (std::array<float, 3>{0, 2, 0}));
  Simulate(world.get(), 1);
  EXPECT_LT(TiltDegrees(box), 0.01);
  // At 2 rad/s for 1 s the box turns about 2 rad, which puts this x part of its z axis near sin 2
  // ≈ 0.91.
  EXPECT_GT(std::fabs(GetMatrix(box)[8]), 0.5);  // it did turn about y
}

}  // namespace
