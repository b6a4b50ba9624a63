// The view's drawing pieces on a real off-screen GL context: GL start-up state, projection and
// resizing, overlay text, logo strip, debug box, colours and caption text.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>

#include "GlobalUnits/OpenGL15.h"
#include "GlobalUnits/glDrawHelper.h"
#include "ViewFixture.h"
#include "app/ThreeDView_Engine.h"

namespace {

TEST(OpenGL15, EveryEntryPointTheEngineCallsResolves) {
  EXPECT_TRUE(MissingGLEntryPoints().empty());
  std::string error;
  EXPECT_TRUE(LoadGLLibraries(&error)) << error;
  EXPECT_EQ(GLProcAddress("glNoSuchEntryPoint"), nullptr);
  EXPECT_EQ(GLProcAddress("gluNoSuchEntryPoint"), nullptr);
  EXPECT_NE(GLProcAddress("gluPerspective"), nullptr);
}

TEST(OpenGL15, MasksFloatingPointExceptions) {
  feenableexcept(FE_DIVBYZERO | FE_INVALID);
  MaskFloatingPointExceptions();
  EXPECT_EQ(fegetexcept(), 0);
  volatile float zero = 0;
  EXPECT_TRUE(std::isinf(1 / zero));  // no trap
}

TEST(ColorToVector, RedIsTheLowByte) {
  struct Case {
    std::uint32_t color;
    TVector3 expected;
  };
  const Case cases[] = {
      {0x000000, {0, 0, 0}},
      {0xFFFFFF, {1, 1, 1}},
      {0x0000FF, {1, 0, 0}},
      {0x00FF00, {0, 1, 0}},
      {0xFF0000, {0, 0, 1}},
      {40 | (111 << 8) | (162 << 16), {40 / 255.f, 111 / 255.f, 162 / 255.f}},
      {0xFF123456, {0x56 / 255.f, 0x34 / 255.f, 0x12 / 255.f}},  // the top byte is not a channel
  };
  for (const Case& c : cases) {
    const TVector3 v = ColorToVector(c.color);
    EXPECT_FLOAT_EQ(v.x, c.expected.x) << std::hex << c.color;
    EXPECT_FLOAT_EQ(v.y, c.expected.y) << std::hex << c.color;
    EXPECT_FLOAT_EQ(v.z, c.expected.z) << std::hex << c.color;
  }
}

TEST(Caption, BaseAndFrameCaptions) {
  EXPECT_EQ(BaseCaption(""), " Kez Engine v1.3");
  EXPECT_EQ(BaseCaption("maps/q3dm1.bsp"), " Kez Engine v1.3 [q3dm1.bsp]");
  EXPECT_EQ(BaseCaption("C:\\games\\maps\\Arena.bsp"), " Kez Engine v1.3 [Arena.bsp]");
  EXPECT_EQ(FrameCaption(0), " Kez Engine v1.3 FPS: 0");
  EXPECT_EQ(FrameCaption(65), " Kez Engine v1.3 FPS: 65");
}

TEST_F(ViewFixture, StartUpSetsTheFixedStateFontAndProjection) {
  EXPECT_TRUE(GLReady);
  EXPECT_EQ(CounterFrequency, 1'000'000'000);
  EXPECT_FALSE(BaseDir.empty());
  EXPECT_NE(BaseDir.back(), '/');
  EXPECT_NE(FontListBase, 0u);
  EXPECT_TRUE(glIsList(FontListBase) && glIsList(FontListBase + 255));
  for (GLenum cap : {GL_TEXTURE_2D, GL_DEPTH_TEST, GL_COLOR_MATERIAL, GL_CULL_FACE})
    EXPECT_TRUE(glIsEnabled(cap)) << cap;
  GLint depthFunc = 0, shadeModel = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
  EXPECT_EQ(depthFunc, GL_LEQUAL);
  EXPECT_EQ(shadeModel, GL_SMOOTH);
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[0], 40 / 255.f);
  EXPECT_FLOAT_EQ(clear[2], 162 / 255.f);
  EXPECT_EQ(ViewWidth, kWidth);
  EXPECT_EQ(ViewHeight, kHeight);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ViewFixture, ProjectionFollowsTheViewSizeAndTakesHeightZeroAsOne) {
  struct Case {
    int width, height, viewportHeight;
  };
  for (const Case& c : {Case{320, 200, 200}, Case{640, 0, 1}, Case{0, 0, 1}, Case{1, 1, 1}}) {
    ResizeView(c.width, c.height);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.width << "x" << c.height;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], c.width);
    EXPECT_EQ(viewport[3], c.viewportHeight);
    EXPECT_EQ(ViewHeight, c.height);  // the stored height keeps 0
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    for (float e : projection) EXPECT_TRUE(std::isfinite(e) || c.width == 0) << c.width << "x" << c.height;
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
  // Aspect and field of view: 45 degrees vertically, width / height horizontally.
  ResizeView(400, 200);
  GLfloat p[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  const float f = 1 / std::tan(22.5f * 3.14159265f / 180);
  EXPECT_NEAR(p[5], f, 1e-5);
  EXPECT_NEAR(p[0], f / 2, 1e-5);
  // Near 4, far FarPlane: a point at distance 4 maps to depth -1, at FarPlane to +1.
  const float a = p[10], b = p[14];
  EXPECT_NEAR((-4 * a + b) / 4, -1, 1e-4);
  EXPECT_NEAR((-FarPlane * a + b) / FarPlane, 1, 1e-4);
  FarPlane = 12000;
  ReapplyProjection();
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  EXPECT_NEAR((-12000 * p[10] + p[14]) / 12000, 1, 1e-4);
  EXPECT_EQ(ViewWidth, 400);
}

// Draws text with the overlay font at (x, y) in window pixels from the bottom left.
void DrawTextAt(int x, int y, const char* text, int width, int height) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 1, 1);
  glRasterPos2i(x, y);
  DrawOverlayText(text);
}

TEST_F(ViewFixture, OverlayTextDrawsGlyphsOnTheBaselineAndSkipsNull) {
  glClear(GL_COLOR_BUFFER_BIT);
  DrawTextAt(1, kHeight - 9, "F", kWidth, kHeight);
  DrawOverlayText(nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const auto pixels = gl->ReadPixels();
  // "F" reaches the top row of the view: its bar spans columns 2 to 7.
  for (int x = 0; x < 12; ++x) EXPECT_EQ(Pixel(pixels, x, 0), (x >= 2 && x <= 7) ? kWhite : kClear) << x;
  // Its stem runs down to the baseline (row 8 from the top) and no further.
  EXPECT_EQ(Pixel(pixels, 2, 8), kWhite);
  EXPECT_EQ(Pixel(pixels, 2, 9), kClear);
}

TEST_F(ViewFixture, OverlayTextAdvancesEightPixelsForEveryByte) {
  // Control and high characters are blank cells of the same width as letters.
  glClear(GL_COLOR_BUFFER_BIT);
  DrawTextAt(0, 100, "\x01\xff I", kWidth, kHeight);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const auto pixels = gl->ReadPixels();
  int first = -1, last = -1;
  for (int x = 0; x < 64; ++x)
    for (int y = kHeight - 112; y < kHeight - 96; ++y)
      if (Pixel(pixels, x, y) == kWhite) {
        if (first < 0) first = x;
        last = x;
      }
  EXPECT_GE(first, 24);  // "I" is the fourth cell
  EXPECT_LT(last, 32);
}

TEST_F(ViewFixture, LogoStripIsAddedOverTheTopRightCorner) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const std::uint8_t red[4 * 3] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, red);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  LogoTexture = texture;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawLogoOverlay();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  auto pixels = gl->ReadPixels();
  const std::array<int, 3> added{255, 111, 162};  // clear colour + red, additive
  EXPECT_EQ(Pixel(pixels, 490, 1), added);
  EXPECT_EQ(Pixel(pixels, 639, 36), added);
  EXPECT_EQ(Pixel(pixels, 487, 1), kClear);   // the strip starts at x = 489
  EXPECT_EQ(Pixel(pixels, 600, 39), kClear);  // and is 38 pixels high

  // Without its image there is no strip at all (not a white block).
  LogoTexture = 0;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawLogoOverlay();
  pixels = gl->ReadPixels();
  EXPECT_EQ(Pixel(pixels, 600, 10), kClear);
  glDeleteTextures(1, &texture);
}

TEST_F(ViewFixture, ColoredBoxShowsEachFaceInItsColour) {
  struct Case {
    const char* face;
    float angle, ax, ay, az;  // rotation (degrees) that brings the face nearest
    std::array<int, 3> colour;
  };
  // Identity projection: the face with the smallest z is nearest.
  const Case cases[] = {
      {"z = -h", 0, 0, 1, 0, {255, 255, 0}},  {"z = +h", 180, 0, 1, 0, {255, 0, 0}},
      {"y = -h", 90, 1, 0, 0, {255, 128, 0}}, {"y = +h", -90, 1, 0, 0, {0, 255, 0}},
      {"x = +h", 90, 0, 1, 0, {255, 0, 255}}, {"x = -h", -90, 0, 1, 0, {0, 0, 255}},
  };
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  for (const Case& c : cases) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(c.angle, c.ax, c.ay, c.az);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawColoredBox(MakeVector(0.5f, 0.5f, 0.5f));
    const auto pixels = gl->ReadPixels();
    auto p = Pixel(pixels, kWidth / 2, kHeight / 2);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.colour[i], 1) << c.face;
    EXPECT_EQ(Pixel(pixels, 2, 2), kClear) << c.face;  // half extents: half the view
  }
}

}  // namespace
