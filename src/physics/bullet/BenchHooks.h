// What a measurement needs to build the same scene on Bullet directly: the Bullet settings every
// world of the rigid-body layer runs with, and its contact rules in Bullet's own types. Only the
// benchmarks and this folder include it; the engine goes through physics/newtonimport.h.
#pragma once

class btPersistentManifold;
class btCollisionObject;
class btManifoldPoint;
struct btCollisionObjectWrapper;

// The Bullet settings every world of this layer runs with (level units, seconds).
struct TNewtonBulletSettings {
  float shapeMargin;                    // collision margin of boxes and hulls
  float shapeMarginClamp;               // ... at most this fraction of the shape's smallest half extent
  float contactBreaking;                // Bullet's gContactBreakingThreshold
  float subStepTolerance;               // sub-step counts are rounded down within this fraction
  float linearDamping, angularDamping;  // of every body
  float linearSleepingThreshold, angularSleepingThreshold;  // units/s, radians/s
  float elasticity, staticFriction, kineticFriction;        // of a material pair until set
};
TNewtonBulletSettings NewtonBulletSettings();

// The contact rules: the short reach of bodies that can tip, set on each new manifold, static or
// kinetic friction by the sliding speed, and the contact-added callback that bends points at
// level-triangle edges.
void NewtonLimitContactReach(btPersistentManifold* manifold, const btCollisionObject* body0,
                             const btCollisionObject* body1);
// Whether the two bodies slide against each other at the point, faster than the speed below which
// a contact takes the static friction of its material pair.
bool NewtonContactSlipping(const btPersistentManifold& manifold, const btManifoldPoint& point);
bool NewtonAdjustTreeContact(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int partId0,
                             int index0, const btCollisionObjectWrapper* wrap1, int partId1, int index1);
