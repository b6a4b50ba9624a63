// Small immediate-mode drawing helpers shared by the physics debug view and the window.
#pragma once

#include <cstdint>

#include "GlobalUnits/math3d.h"

// 24-bit colour (red in the low byte, then green, then blue) to (r, g, b) in 0..1.
TVector3 ColorToVector(std::uint32_t color);
// An axis-aligned box around the origin with half extents h (level units), one colour per face.
void DrawColoredBox(const TVector3& h);

// Mesa's software rasterizer (llvmpipe) copies its whole shader state, about 30 KB, into the
// commands it queues for the frame at every texture change, and keeps the queued commands until
// its threads have drawn them: the 4,100 changes of one frame of oa_thor held 140 MB. A draw that
// changed state reports it here; on that rasterizer every 250th change waits for the queue to be
// drawn, which gives the memory back. The picture is the same; other GL drivers are left alone.
void NoteDrawStateChange();
// Looks at the current GL context's renderer (call once the context is current).
void DetectQueuedSoftwareRasterizer();
