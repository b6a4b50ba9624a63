// Joints: the up-vector joint, which lets a body turn about one world axis only, and removal of
// any joint.
#include <algorithm>
#include <memory>

#include "physics/bullet/Records.h"

using namespace newtonbullet;

namespace {

// Adds nothing to the Bullet world: the joint's whole effect is the angular factor it sets on its
// body, which the destructor undoes.
struct TUpVectorJoint final : NewtonJoint {
  ~TUpVectorJoint() override {
    // Gives the body back rotation about all three axes; a body whose rigid body is already gone
    // is skipped.
    if (body && body->rigid) body->rigid->setAngularFactor(btVector3(1, 1, 1));
  }
};

}  // namespace

NewtonJoint* NewtonConstraintCreateUpVector(NewtonWorld* world, const float* pin, NewtonBody* body) {
  if (!body) return nullptr;
  // Taking the absolute value makes the pin's sign irrelevant: (0, -1, 0) and (0, 1, 0) both give
  // the angular factor (0, 1, 0). A zero pin fails the length test below and makes no joint.
  btVector3 axis = ToVector(pin).absolute();
  if (!(axis.length2() > 0)) return nullptr;
  axis.normalize();
  auto joint = std::make_unique<TUpVectorJoint>();
  joint->world = world;
  joint->body = body;
  body->rigid->setAngularFactor(axis);
  // Scales the present spin axis by axis by the same factor, so for the pin (0, 1, 0) only the
  // turning about y is kept.
  body->rigid->setAngularVelocity(body->rigid->getAngularVelocity() * axis);
  world->joints.push_back(std::move(joint));
  return world->joints.back().get();
}

void NewtonDestroyJoint(NewtonWorld* world, NewtonJoint* joint) {
  auto& joints = world->joints;
  // Erasing the owning pointer runs the joint's destructor; a joint not in the list leaves it
  // unchanged.
  joints.erase(std::remove_if(joints.begin(), joints.end(), [&](const auto& j) { return j.get() == joint; }),
               joints.end());
}
