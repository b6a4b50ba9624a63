// The display-less GL context that tools and tests draw into.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "platform/OffscreenGL.h"

TEST(OffscreenGL, ClearsAndReadsBackWithDepthBuffer) {
  std::string error;
  auto gl = platform::OffscreenGLContext::Create(64, 32, &error);
  ASSERT_TRUE(gl) << error;
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  EXPECT_GE(depthBits, 16);
  glClearColor(40 / 255.f, 111 / 255.f, 162 / 255.f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  auto pixels = gl->ReadPixels();
  ASSERT_EQ(pixels.size(), 64u * 32u * 4u);
  EXPECT_EQ(pixels[0], 40);
  EXPECT_EQ(pixels[1], 111);
  EXPECT_EQ(pixels[2], 162);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
