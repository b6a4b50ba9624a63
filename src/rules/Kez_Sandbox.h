// The sandbox bodies: footballs, bowling balls, pins and crates the user throws into any level,
// the grab that drags a body about, and putting things back. None of it acts until asked.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "GlobalUnits/math3d.h"

struct TNewtonObject;
struct TQuake3BSP;

enum class TThrowKind { Football, BowlingBall, Pin, Crate };
constexpr int ThrowKindCount = 4;

// "football", "bowlingball", "pin", "crate".
const char* ThrowKindName(TThrowKind kind);
// The kind a name (any case) stands for; false for other names.
bool ParseThrowKind(std::string_view name, TThrowKind* kind);

// At most this many thrown bodies at a time.
constexpr int MaxThrownBodies = 2000;
// Throw speeds, level units/s: the start value, the range and the step of the speed keys.
constexpr float DefaultThrowSpeed = 400;
constexpr float MinThrowSpeed = 50;
constexpr float MaxThrowSpeed = 2000;
constexpr float ThrowSpeedStep = 50;

enum class TThrowResult { Thrown, CapReached, NoContent, NoWorld };

// Throws a body of the kind from eye (level units) along direction at speed (units/s, clamped to
// the range above). The body starts clear of the player, or just short of a face in the way.
// Its class is "thrown_" + kind name; it floats in water like the level's objects and falls
// asleep once at rest. NoContent when the kind's mesh file cannot be used.
TThrowResult ThrowBody(TThrowKind kind, const TVector3& eye, const TVector3& direction, float speed);
// The thrown bodies of the current physics world, oldest first.
const std::vector<std::unique_ptr<TNewtonObject>>& ThrownBodies();
int ThrownBodyCount();
// Takes every thrown body out of the world (a held one is let go first).
void RemoveThrownBodies();
// Puts every object of the level back at its spawn, at rest, upright.
void PutLevelObjectsBack(TQuake3BSP& level);

// Grab: the first body along the ray from origin in direction within maxDistance (level units),
// when it can be grabbed: a thrown body, a level object with mass, or the car while nobody
// rides it. True when one was picked; it then follows the ray at the distance it was picked at.
bool GrabAlongRay(const TVector3& origin, const TVector3& direction, float maxDistance, bool riding);
// The grab's ray moved (the view turned, walked, or the pointer moved).
void MoveGrab(const TVector3& origin, const TVector3& direction);
// Moves the held body nearer (negative) or farther (positive) along the ray, level units; the
// distance stays between MaxGrabDistance and the body's size beyond the player's reach (at least
// MinGrabDistance). A body picked nearer than that is first pulled out to it.
void ChangeGrabDistance(float delta);
constexpr float MinGrabDistance = 16;
constexpr float MaxGrabDistance = 4000;
float GrabDistance();
bool Grabbing();
// Lets the held body go with the velocity it has.
void ReleaseGrab();

// Draws the thrown bodies at their matrices, those the view can show (the modelview holds the
// camera view); gives how many it drew.
int DrawThrownBodies(TQuake3BSP& level);

// Lets go of everything and forgets the thrown bodies and their meshes; their bodies are taken
// out of the world when it still exists.
void ResetSandbox();
