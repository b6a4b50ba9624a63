// The frame, projection, overlay text and logo, and caption text of the 3D view.
#include "app/ThreeDView_Engine.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <limits>

#include "GlobalUnits/Kez_Global.h"
#include "app/Kez_Engine.h"
#include "app/OverlayFont.h"
#include "app/SandboxControls.h"
#include "platform/FileSystem.h"
#include "platform/GLSwap.h"
#include "platform/PerfCounter.h"
#include "rules/Kez_Rules.h"
#include "rules/Kez_Sandbox.h"

bool FrameOverlap = true;

namespace {

// The frame rate shown as text: truncated toward zero; a rate that is not a finite int shows 0.
int TruncatedFrameRate(float rate) {
  if (!(rate >= 0) || rate >= static_cast<float>(std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(rate);
}

// The last frame is drawn and flushed (the rasteriser is at work on it) but not yet presented.
bool FramePending = false;

}  // namespace

void RenderFrame() {
  if (!GLReady) return;
  const std::int64_t now = platform::QueryPerformanceCounter();
  const float seconds = static_cast<float>(static_cast<double>(now - LastCounter) / CounterFrequency);
  FrameRate = seconds > 0 ? 1 / seconds : 0;
  LastCounter = now;
  // With the last frame still being rasterised, this frame's update (which draws nothing) runs
  // beside it on the other processor; its drawing starts once that frame is presented.
  const bool advanced = FramePending && View3DEnabled;
  if (advanced) AdvanceScene();
  PresentPendingFrame();
  DrawFrame(advanced);
  TakePendingScreenshot();
  // Thrown bodies make the physics update long (up to milliseconds): the frame is then presented
  // at the start of the next one, after that one's update. Without them nothing waits.
  if (FrameOverlap && ThrownBodyCount() > 0) {
    glFlush();
    FramePending = true;
  } else {
    platform::SwapGLBuffers();
  }
}

bool PresentPendingFrame() {
  if (!FramePending) return false;
  FramePending = false;
  platform::SwapGLBuffers();
  return true;
}

void DiscardPendingFrame() { FramePending = false; }

void DrawFrame(bool sceneAdvanced) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!View3DEnabled) return;
  // Takes effect with the next frame's clear.
  glClearColor(ClearColor.x, ClearColor.y, ClearColor.z, 1.0f);
  if (!sceneAdvanced) AdvanceScene();
  DrawScene();

  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, ViewWidth, 0, ViewHeight == 0 ? 1 : ViewHeight, -1, 1);  // a 0-high box is a GL error
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  glColor3f(TextColor.x, TextColor.y, TextColor.z);
  glRasterPos2i(1, ViewHeight - 9);  // one pixel from the left, nine from the top
  const std::string text = "FPS: " + std::to_string(TruncatedFrameRate(FrameRate));
  DrawOverlayText(text.c_str());
  DrawHelpOverlay();

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glEnable(GL_DEPTH_TEST);
}

void SetupProjection(int width, int height) {
  ViewWidth = width;
  ViewHeight = height;
  ReapplyProjection();
}

void ReapplyProjection() {
  const int h = ViewHeight == 0 ? 1 : ViewHeight;
  glViewport(0, 0, ViewWidth, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(FieldOfView, static_cast<double>(ViewWidth) / h, 4.0, FarPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void ResizeView(int width, int height) { SetupProjection(width, height); }

bool BuildOverlayFont() {
  const GLuint base = glGenLists(256);
  if (base == 0) return false;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  for (int c = 0; c < 256; ++c) {
    glNewList(base + c, GL_COMPILE);
    if (const std::uint8_t* rows = OverlayGlyphRows(c)) {
      // glBitmap takes the bottom row first.
      GLubyte bottomUp[kOverlayGlyphHeight];
      for (int r = 0; r < kOverlayGlyphHeight; ++r) bottomUp[r] = rows[kOverlayGlyphHeight - 1 - r];
      glBitmap(kOverlayGlyphWidth, kOverlayGlyphHeight, 0, kOverlayGlyphDescent, kOverlayGlyphWidth, 0,
               bottomUp);
    } else {
      // A 1 x 1 empty bitmap: Mesa refuses a 0 x 0 bitmap inside a display list.
      const GLubyte blank = 0;
      glBitmap(1, 1, 0, 0, kOverlayGlyphWidth, 0, &blank);
    }
    glEndList();
  }
  glPopClientAttrib();
  FontListBase = base;
  return true;
}

void DrawOverlayText(const char* text) {
  if (!text) return;
  glPushAttrib(GL_LIST_BIT);
  glListBase(FontListBase);
  glCallLists(static_cast<GLsizei>(std::char_traits<char>::length(text)), GL_UNSIGNED_BYTE, text);
  glPopAttrib();
}

void DrawLogoOverlay() {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glColor3f(1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 640, 0, 480, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_ONE, GL_ONE);
  // Without its image the strip would be a solid white block: leave it out.
  if (LogoTexture != 0) {
    glBindTexture(GL_TEXTURE_2D, LogoTexture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(489, 442, 0);
    glTexCoord2f(1, 1);
    glVertex3f(640, 442, 0);
    glTexCoord2f(1, 0);
    glVertex3f(640, 480, 0);
    glTexCoord2f(0, 0);
    glVertex3f(489, 480, 0);
    glEnd();
  }
  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glEnable(GL_DEPTH_TEST);
}

std::string BaseCaption(std::string_view fileName) {
  std::string caption = " Kez Engine v1.3";
  if (!fileName.empty()) caption += " [" + platform::FileNameOf(fileName) + "]";
  return caption;
}

std::string FrameCaption(int framesPerSecond) {
  std::string caption = BaseCaption("") + " FPS: " + std::to_string(framesPerSecond);
  caption += ScoreCaption();  // football, then bowling, each only while its game is active
  return caption;
}
