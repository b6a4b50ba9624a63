// A throw-away content folder for the shader tests: scripts and images written by the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// A fresh content folder for one test, removed afterwards.
class ContentFolder {
 public:
  ContentFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::temp_directory_path() /
            ("kez-shaders-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~ContentFolder() { std::filesystem::remove_all(root_); }

  std::string Root() const { return root_.string() + "/"; }

  void Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  // A 2 x 2 uncompressed 24-bit TGA.
  void WriteImage(const std::string& relative) const {
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 24;
    tga += std::string(2 * 2 * 3, '\x7f');
    Write(relative, tga);
  }

  void Remove(const std::string& relative) const { std::filesystem::remove(root_ / relative); }

 private:
  std::filesystem::path root_;
};

}  // namespace testsupport
