// Ray tests against the bodies of a physics world.
#pragma once

#include <functional>

struct NewtonWorld;
struct NewtonBody;

struct TNewtonRayHit {
  NewtonBody* body = nullptr;
  float fraction = 0;          // 0 at the start of the segment, 1 at its end
  float point[3] = {0, 0, 0};  // level units
  float normal[3] = {0, 0, 0};
};

// Bodies the test ignores answer false; a null filter takes every body.
using NewtonRayFilter = std::function<bool(const NewtonBody* body)>;

// The first body the segment from p0 to p1 (level units) meets, among those the filter takes.
// False when it meets none.
bool NewtonWorldRayCast(NewtonWorld* world, const float* p0, const float* p1, const NewtonRayFilter& filter,
                        TNewtonRayHit* hit);

// The linked Bullet's version as Bullet writes it (e.g. 324 for 3.24).
int NewtonBulletVersion();
