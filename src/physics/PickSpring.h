// The user's grab: a spring that pulls a picked point of one body towards a target point, as the
// mouse pick of a physics demo. The body's force callback adds the pull (ApplyPickForce).
#pragma once

#include "GlobalUnits/math3d.h"

struct NewtonBody;

// Natural frequency of the pull (radians/s) at critical damping: a held body settles in about a
// third of a second and hangs 19.8 / 12² = 0.14 units below its target.
constexpr float PickFrequency = 12;
// Largest acceleration the pull gives (level units/s², about a hundred times gravity), so a target
// behind a wall presses the body against it instead of flinging it.
constexpr float PickMaxAcceleration = 2000;

// Picks body at worldPoint (level units), which is also the first target. The body stays awake
// while held; canSleep says whether it may fall asleep again once dropped. A body already held is
// dropped first.
void PickBody(NewtonBody* body, const TVector3& worldPoint, bool canSleep);
void SetPickTarget(const TVector3& target);
// Lets go: the body keeps the velocity it has. Nothing happens while nothing is held.
void DropPick();
// Forgets the held body without touching it (its world is going away).
void ForgetPick();
NewtonBody* PickedBody();
// Where the picked point of the held body is now, level units.
TVector3 PickedPoint();
TVector3 PickTarget();

// For force callbacks: adds the pull when body is the held one, after the callback set its force.
void ApplyPickForce(NewtonBody* body);
