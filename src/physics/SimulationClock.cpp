// The simulation clock: freeze, single steps and slow motion.
#include "physics/SimulationClock.h"

bool SimulationFrozen = false;
float SimulationTimeScale = 1;

namespace {
int PendingSteps = 0;
// Steps queued while frozen; a key held down must not queue a second of them.
constexpr int kMaxPendingSteps = 60;
}  // namespace

float SimulationTimeStep(float frameTime) {
  if (!SimulationFrozen) return SimulationTimeScale == 1 ? frameTime : frameTime * SimulationTimeScale;
  if (PendingSteps == 0) return 0;
  --PendingSteps;
  return SimulationStepTime;
}

void SetSimulationFrozen(bool frozen) {
  SimulationFrozen = frozen;
  PendingSteps = 0;
}

bool SimulationAdvances() { return !SimulationFrozen || PendingSteps > 0; }

void RequestSimulationStep() {
  if (SimulationFrozen && PendingSteps < kMaxPendingSteps) ++PendingSteps;
}

int PendingSimulationSteps() { return PendingSteps; }

bool IsSimulationTimeScale(float scale) {
  for (const float s : SimulationTimeScales)
    if (s == scale) return true;
  return false;
}

void ResetSimulationClock() {
  SimulationFrozen = false;
  SimulationTimeScale = 1;
  PendingSteps = 0;
}
