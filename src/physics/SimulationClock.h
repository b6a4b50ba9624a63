// How much simulated time each frame's physics update covers: running, frozen with single steps
// on request, or slowed down. At its start-up values the update covers exactly the frame time.
#pragma once

// One single step while frozen, seconds.
constexpr float SimulationStepTime = 1.0f / 60;

extern bool SimulationFrozen;      // the physics stands still (bodies, car, rules)
extern float SimulationTimeScale;  // simulated seconds per real second: 1, 1/2, 1/4 or 1/8

// Seconds the physics update of a frame of frameTime seconds covers: frameTime times the scale,
// 0 while frozen, or one single step while frozen and a step was asked for (which it uses up).
float SimulationTimeStep(float frameTime);
// Freezes or lets the physics run again; steps still pending are dropped either way.
void SetSimulationFrozen(bool frozen);
// Whether the next physics update moves anything (running, or a single step is pending).
bool SimulationAdvances();
// Asks for one single step; counts only while frozen, and several requests before a frame give
// one step each, in the frames that follow.
void RequestSimulationStep();
// Steps asked for and not yet taken.
int PendingSimulationSteps();
// The time scales offered to the user, fastest first.
constexpr float SimulationTimeScales[] = {1.0f, 0.5f, 0.25f, 0.125f};
// True when scale is one of them.
bool IsSimulationTimeScale(float scale);
// Back to running at full speed with no steps pending.
void ResetSimulationClock();
