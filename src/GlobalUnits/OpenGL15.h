// The GL and GLU entry points the engine calls: checked once at start-up so that a missing one is
// a clear error instead of a crash, plus the process-wide floating-point mode the engine runs in.
#pragma once

#include <span>
#include <string>
#include <vector>

// Masks every floating-point exception for the process: divisions by zero and invalid operations
// give infinities and NaNs, never a trap. Round to nearest.
void MaskFloatingPointExceptions();

// Names of the GL and GLU functions the engine calls.
std::span<const char* const> RequiredGLEntryPoints();

// Address of a GL or GLU entry point from the system's GL and GLU libraries; null when neither
// library exports it (or the libraries cannot be opened).
void* GLProcAddress(const char* name);

// The required entry points that cannot be resolved, in list order (empty when all are there).
std::vector<std::string> MissingGLEntryPoints();

// Opens the GL and GLU libraries and checks every required entry point. False with *error naming
// the missing library or entry points.
bool LoadGLLibraries(std::string* error);
