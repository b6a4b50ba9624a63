// Runs the headless runner on the Playground that the build puts into build/bin (the tests'
// working folder), with a small off-screen view.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PlayRunner.h"
#include "PlayScript.h"
#include "TestSupport.h"

// afterFrame, when given, runs after every frame.
inline kezplay::PlayState PlayOnPlayground(const std::string& script, double seconds,
                                           std::function<void(int)> afterFrame = {}) {
  std::vector<kezplay::PlayCommand> commands;
  std::string error;
  EXPECT_TRUE(kezplay::ParseScript(script, &commands, &error)) << error;
  kezplay::RunOptions options;
  options.seconds = seconds;
  options.contentDir = testsupport::BinDir();
  options.width = 160;
  options.height = 120;
  options.afterFrame = std::move(afterFrame);
  kezplay::PlayState state;
  EXPECT_TRUE(kezplay::RunPlay(options, commands, &state, &error)) << error;
  return state;
}
