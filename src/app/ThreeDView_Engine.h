// Frame timing and drawing of the 3D view: the frame, projection, overlays and caption text.
// Free of any window toolkit: the window, the tools and the tests run the very same frame.
#pragma once

#include <string>
#include <string_view>

// One frame: measures FrameRate, draws it (DrawFrame) and swaps the buffers through the
// installed swap (platform/GLSwap.h). Does nothing until GLReady. While thrown bodies exist the
// frame is only flushed, and presented by the next frame once that one's scene update has run
// (the update overlaps the rasterising); the GL commands and their order are the same.
void RenderFrame();
// That overlap of a frame's update with the last frame's rasterising; on by default. Off, every
// frame is presented at its end (the benchmarks compare the two).
extern bool FrameOverlap;
// Presents a frame RenderFrame left flushed but not presented; false when there was none. Call it
// before drawing anything outside RenderFrame and when frames stop.
bool PresentPendingFrame();
// Forgets such a frame without presenting it (its window or context is going away).
void DiscardPendingFrame();
// Clears, runs UpdateScene while the 3D view is enabled (only its drawing half, DrawScene, when
// the caller has advanced the scene already), then draws the "FPS: " text.
void DrawFrame(bool sceneAdvanced = false);

// Viewport and perspective for a view of width x height pixels; a height of 0 is taken as 1 for
// the viewport and aspect (ViewHeight keeps 0). Leaves the modelview matrix current.
void SetupProjection(int width, int height);
// SetupProjection with the stored ViewWidth and ViewHeight (after FarPlane changed).
void ReapplyProjection();
// The 3D view changed size (pixels).
void ResizeView(int width, int height);

// Builds the 256 display lists of the overlay font and sets FontListBase; false when GL has no
// list names left. Needs a current GL context.
bool BuildOverlayFont();
// Draws text at the current raster position with the overlay font; nothing for a null text.
void DrawOverlayText(const char* text);
// The logo strip, additive, over the top-right corner of a virtual 640 x 480 screen.
void DrawLogoOverlay();

// " Kez Engine v1.3", with " [" + file name without folder + "]" when fileName is not empty.
std::string BaseCaption(std::string_view fileName);
// The caption shown after each frame: base caption, " FPS: " and the frame rate, then the scores.
std::string FrameCaption(int framesPerSecond);
