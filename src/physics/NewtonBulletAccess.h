// The Bullet world under a physics world, for queries of the physics layer that Bullet answers
// directly (ray tests). Only the layer's own files include this.
#pragma once

class btDiscreteDynamicsWorld;
struct NewtonWorld;

btDiscreteDynamicsWorld& NewtonBulletWorld(NewtonWorld* world);
