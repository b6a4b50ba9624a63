// An off-screen GL context with the engine's view start-up done, and pixel helpers.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GlobalUnits/Kez_Global.h"
#include "app/Kez_Startup.h"
#include "platform/OffscreenGL.h"

class ViewFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640, kHeight = 480;

  void SetUp() override {
    ShutdownEngine();
    std::string error;
    gl = platform::OffscreenGLContext::Create(kWidth, kHeight, &error);
    ASSERT_TRUE(gl) << error;
    ASSERT_TRUE(InitView(kWidth, kHeight));
  }
  void TearDown() override {
    ShutdownEngine();
    gl.reset();
  }

  // RGB of the pixel at column x, row y counted from the top.
  std::array<int, 3> Pixel(const std::vector<std::uint8_t>& rgba, int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * gl->Width() + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }

  static constexpr std::array<int, 3> kClear{40, 111, 162};
  static constexpr std::array<int, 3> kWhite{255, 255, 255};

  std::unique_ptr<platform::OffscreenGLContext> gl;
};
