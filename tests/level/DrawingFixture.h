// The level drawing fixture: an off-screen GL view looking at a fixture level, read back as
// pixels, with one-colour textures and images.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "LevelFixtures.h"
#include "app/Kez_Startup.h"
#include "level/Kez_SkyBox.h"
#include "level/LevelLook.h"
#include "level/Q3BSP.h"
#include "materials/ImageFixtures.h"
#include "platform/OffscreenGL.h"

namespace drawingfixture {

using levelfixtures::AddQuad;
using levelfixtures::TempDir;

using Rgb = std::array<int, 3>;

constexpr int kSize = 64;  // pixels, square view
const Rgb kBackground{0, 0, 255};
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kWhite{255, 255, 255}, kGrey{128, 128, 128};

// A GL texture of one colour.
inline GLuint SolidTexture(const Rgb& c) {
  std::array<std::uint8_t, 4 * 4 * 3> pixels;
  for (std::size_t i = 0; i < pixels.size(); i += 3)
    for (int k = 0; k < 3; ++k) pixels[i + k] = static_cast<std::uint8_t>(c[k]);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return name;
}

class LevelDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownEngine();
    BaseDir = dir.Path();
    std::string error;
    gl = platform::OffscreenGLContext::Create(kSize, kSize, &error);
    ASSERT_TRUE(gl) << error;
    Camera = std::make_unique<TCamera>();
    SkyBox = std::make_unique<TSkyBox>();
  }
  void TearDown() override { ShutdownEngine(); }

  // Loads a fixture level; texture k gets a GL texture of colours[k] (none for an empty entry).
  void Load(const bspfile::Level& fixture, const std::vector<std::optional<Rgb>>& colours) {
    const std::string path = dir.Write("maps/draw.bsp", bspfile::Write(fixture));
    ASSERT_TRUE(LoadLevel(Level, path));
    ASSERT_EQ(Level.TextureCount, static_cast<int>(colours.size()));
    for (std::size_t k = 0; k < colours.size(); ++k)
      Level.LevelTextures[k].Id = colours[k] ? SolidTexture(*colours[k]) : 0;
  }

  // Eye `height` units above the floor at (x, z), looking straight down with yaw 0: the file's
  // +x is the picture's right and the file's +y its top.
  void LookDown(float x, float z, float height) {
    Camera->Position = {x, height - PlayerSize.w, z};
    Camera->Pitch = 90;
    Camera->Yaw = 0;
  }

  // One frame's level drawing with the GL state the scene update sets.
  void Render(const std::function<void()>& extra = {}) {
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(90, 1, 4, FarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Camera->Apply();
    glColor3f(1, 1, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    DrawLevel(Level);
    if (extra) extra();
    glCullFace(GL_BACK);
    pixels = gl->ReadPixels();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // Colour at column x, row y counted from the top.
  Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * kSize + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }

  TempDir dir;
  std::unique_ptr<platform::OffscreenGLContext> gl;
  std::vector<std::uint8_t> pixels;
};

inline void ExpectNear(const Rgb& actual, const Rgb& expected, const char* where) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], 3) << where << " channel " << k;
}

// Two floor quads side by side: texture 0 on the left half (x < 0), texture 1 on the right.
inline bspfile::Level TwoQuads() {
  bspfile::Level level;
  level.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
  level.textures = {{"textures/test/left"}, {"textures/test/right"}};
  AddQuad(level, -64, -32, 64, 0, 0);
  AddQuad(level, 0, -32, 64, 0, 1);
  bspfile::Model world;
  world.mins = {-64, -32, 0};
  world.maxs = {64, 32, 0};
  world.faceCount = 2;
  level.models.push_back(world);
  return level;
}

// A picture file of one colour: JPEG or TGA by the name's extension.
inline void WriteImage(const TempDir& dir, const std::string& relative, const Rgb& c) {
  fixtures::Bytes file;
  if (relative.ends_with(".jpg")) {
    fixtures::Bytes pixels;
    for (int i = 0; i < 8 * 8; ++i)
      fixtures::Append(pixels, {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2])});
    file = fixtures::Jpeg(8, 8, 3, pixels);
  } else {
    file = fixtures::TgaHeader(2, 24, 1, 1);
    fixtures::Append(file, {std::uint8_t(c[2]), std::uint8_t(c[1]), std::uint8_t(c[0])});
  }
  dir.Write(relative, file);
}

}  // namespace drawingfixture
