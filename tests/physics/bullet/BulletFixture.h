// What the tests of the rigid-body layer share: matrices, gravity, a triangulated floor, falling
// boxes and a fresh world per test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "physics/newtonimport.h"

namespace bullettest {

constexpr float kG = 19.8f;  // units/s², as the engine uses

using Matrix = std::array<float, 16>;

inline Matrix At(float x, float y, float z) {
  Matrix m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  return m;
}

// Rotation by angle (radians) about z, then the translation.
inline Matrix RotatedZ(float angle, float x, float y, float z) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Matrix{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

inline Matrix GetMatrix(const NewtonBody* body) {
  Matrix m;
  NewtonBodyGetMatrix(body, m.data());
  return m;
}

inline std::array<float, 3> Velocity(const NewtonBody* body) {
  std::array<float, 3> v;
  NewtonBodyGetVelocity(body, v.data());
  return v;
}

inline void Gravity(NewtonBody* body) {
  float mass, ixx, iyy, izz;
  NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
  const float force[3] = {0, -kG * mass, 0};
  NewtonBodySetForce(body, force);
}

// A square floor at y = 0 from -half to +half, split into cells × cells quads of two triangles,
// front side up.
inline NewtonBody* MakeFloor(NewtonWorld* world, float half = 200, int cells = 1, int attribute = 1) {
  NewtonCollision* tree = NewtonCreateTreeCollision(world, nullptr);
  NewtonTreeCollisionBeginBuild(tree);
  const float step = 2 * half / static_cast<float>(cells);
  for (int i = 0; i < cells; ++i) {
    for (int j = 0; j < cells; ++j) {
      const float x0 = -half + step * static_cast<float>(i), z0 = -half + step * static_cast<float>(j);
      const float x1 = x0 + step, z1 = z0 + step;
      // Counter-clockwise seen from above (+y).
      const float a[9] = {x0, 0, z0, x0, 0, z1, x1, 0, z1};
      const float b[9] = {x0, 0, z0, x1, 0, z1, x1, 0, z0};
      NewtonTreeCollisionAddFace(tree, 3, a, 12, attribute);
      NewtonTreeCollisionAddFace(tree, 3, b, 12, attribute);
    }
  }
  NewtonTreeCollisionEndBuild(tree, 1);
  NewtonBody* floor = NewtonCreateBody(world, tree);
  NewtonReleaseCollision(world, tree);
  return floor;
}

// A dynamic cube of the given side with box inertia, gravity and no damping.
inline NewtonBody* MakeBox(NewtonWorld* world, float side, const Matrix& at, float mass = 1) {
  NewtonCollision* box = NewtonCreateBox(world, side, side, side, nullptr);
  NewtonBody* body = NewtonCreateBody(world, box);
  NewtonReleaseCollision(world, box);
  const float inertia = mass * side * side / 6;
  NewtonBodySetMassMatrix(body, mass, inertia, inertia, inertia);
  NewtonBodySetMatrix(body, at.data());
  NewtonBodySetForceAndTorqueCallback(body, Gravity);
  NewtonBodySetLinearDamping(body, 0);
  const float noDamp[3] = {0, 0, 0};
  NewtonBodySetAngularDamping(body, noDamp);
  return body;
}

inline void Simulate(NewtonWorld* world, float seconds, float dt = 1 / 60.0f) {
  for (float t = 0; t < seconds; t += dt) NewtonUpdate(world, dt);
}

// Angle in degrees between the body's y axis and world up.
inline float TiltDegrees(const NewtonBody* body) {
  const Matrix m = GetMatrix(body);
  return std::acos(std::clamp(m[5], -1.0f, 1.0f)) * 180 / 3.14159265f;
}

// A fresh world stepping at 60 Hz for each test.
struct WorldTest : ::testing::Test {
  NewtonWorldPtr world = NewtonCreate();
  void SetUp() override { NewtonSetMinimumFrameRate(world.get(), 60); }
};

}  // namespace bullettest
