// The display-less GL context that tools and tests draw into.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include "platform/GLSwap.h"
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

// The frame's end must leave no drawing queued: a software renderer holds every unfinished frame in
// memory, so a long headless run would grow with each one.
TEST(OffscreenGL, TheSwapFinishesTheFramesDrawing) {
  std::string error;
  auto gl = platform::OffscreenGLContext::Create(256, 256, &error);
  ASSERT_TRUE(gl) << error;
  for (int frame = 0; frame < 3; ++frame) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 2000; ++i) {
      glColor3f(1, 0, 0);
      glVertex3f(-1, -1, 0);
      glVertex3f(1, -1, 0);
      glVertex3f(0, 1, 0);
    }
    glEnd();
    GLsync drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(drawn, nullptr);
    platform::SwapGLBuffers();
    // No flush bit and no wait: only work the swap already finished counts as signalled.
    EXPECT_EQ(glClientWaitSync(drawn, 0, 0), static_cast<GLenum>(GL_ALREADY_SIGNALED)) << "frame " << frame;
    glDeleteSync(drawn);
  }
}
