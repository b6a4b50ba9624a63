// The grab spring: a critically damped pull on the picked point, applied at the centre of mass.
#include "physics/PickSpring.h"

#include <cmath>

#include "GlobalUnits/glMatrixHelper.h"
#include "physics/newtonimport.h"

namespace {

struct TPick {
  NewtonBody* body = nullptr;
  TVector3 localPoint;  // the picked point in body space
  TVector3 target;      // world, level units
  bool canSleep = false;
};
TPick Pick;

// Angular damping of a held body (fraction of spin lost per second): it hangs still instead of
// spinning on about the spring.
constexpr float kHeldAngularDamping = 0.9f;
// The angular damping every body of the layer starts with, given back on release.
constexpr float kFreeAngularDamping = 0.1f;

TVector3 WorldPoint(const NewtonBody* body, const TVector3& local) {
  TMatrix4 m;
  NewtonBodyGetMatrix(body, m.m);
  TVector3 p = local;
  RotateVector(m, p);
  return {p.x + m[12], p.y + m[13], p.z + m[14]};
}

void SetAngularDamping(NewtonBody* body, float damping) {
  const float d[3] = {damping, damping, damping};
  NewtonBodySetAngularDamping(body, d);
}

}  // namespace

void PickBody(NewtonBody* body, const TVector3& worldPoint, bool canSleep) {
  DropPick();
  if (!body) return;
  TMatrix4 m;
  NewtonBodyGetMatrix(body, m.m);
  // Body space: the rotation's transpose applied to the offset from the body's origin.
  const TVector3 d{worldPoint.x - m[12], worldPoint.y - m[13], worldPoint.z - m[14]};
  Pick.body = body;
  Pick.localPoint = {d.x * m[0] + d.y * m[1] + d.z * m[2], d.x * m[4] + d.y * m[5] + d.z * m[6],
                     d.x * m[8] + d.y * m[9] + d.z * m[10]};
  Pick.target = worldPoint;
  Pick.canSleep = canSleep;
  NewtonBodySetAutoFreeze(body, 0);
  NewtonWorldUnfreezeBody(NewtonBodyGetWorld(body), body);
  SetAngularDamping(body, kHeldAngularDamping);
}

void SetPickTarget(const TVector3& target) {
  Pick.target = target;
  if (Pick.body) NewtonWorldUnfreezeBody(NewtonBodyGetWorld(Pick.body), Pick.body);
}

void DropPick() {
  if (!Pick.body) return;
  NewtonBody* body = Pick.body;
  SetAngularDamping(body, kFreeAngularDamping);
  NewtonBodySetAutoFreeze(body, Pick.canSleep ? 1 : 0);
  ForgetPick();
}

void ForgetPick() { Pick = TPick{}; }

NewtonBody* PickedBody() { return Pick.body; }

TVector3 PickedPoint() { return Pick.body ? WorldPoint(Pick.body, Pick.localPoint) : TVector3{}; }

TVector3 PickTarget() { return Pick.target; }

void ApplyPickForce(NewtonBody* body) {
  if (!body || body != Pick.body) return;
  float mass = 0, ixx = 0, iyy = 0, izz = 0;
  NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
  if (!(mass > 0)) return;
  const TVector3 p = WorldPoint(body, Pick.localPoint);
  float v[3];
  NewtonBodyGetVelocity(body, v);
  // Acceleration of a critically damped spring on the picked point; the centre's velocity damps
  // it, which stays stable at any sub-step the world runs (units/s²).
  constexpr float k = PickFrequency * PickFrequency, c = 2 * PickFrequency;
  TVector3 a{k * (Pick.target.x - p.x) - c * v[0], k * (Pick.target.y - p.y) - c * v[1],
             k * (Pick.target.z - p.z) - c * v[2]};
  const float length = std::sqrt(Dot(a, a));
  if (length > PickMaxAcceleration) Scale(a, PickMaxAcceleration / length, a);
  const float force[3] = {a.x * mass, a.y * mass, a.z * mass};
  NewtonBodyAddForce(body, force);
}
