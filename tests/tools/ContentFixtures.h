// Helpers for the content tests: a temporary folder and box brushes in .map text.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace contentfixtures {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("kez_content_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path() const { return path_.string(); }
  std::string File(const std::string& relative) const { return (path_ / relative).string(); }
  std::string WriteText(const std::string& relative, const std::string& text) const {
    const std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }

 private:
  std::filesystem::path path_;
};

// The six planes of an axis-aligned box, each as three points running clockwise seen from
// outside, one plane per line, all with the same texture mapping.
inline std::string BoxBrush(int x0, int y0, int z0, int x1, int y1, int z1, const std::string& mapping) {
  std::ostringstream s;
  auto plane = [&](int ax, int ay, int az, int bx, int by, int bz, int cx, int cy, int cz) {
    s << "( " << ax << ' ' << ay << ' ' << az << " ) ( " << bx << ' ' << by << ' ' << bz << " ) ( " << cx
      << ' ' << cy << ' ' << cz << " ) " << mapping << "\n";
  };
  s << "{\n";
  plane(x0, y0, z0, x0, y0 + 1, z0, x0, y0, z0 + 1);  // west
  plane(x0, y0, z0, x0, y0, z0 + 1, x0 + 1, y0, z0);  // south
  plane(x0, y0, z0, x0 + 1, y0, z0, x0, y0 + 1, z0);  // bottom
  plane(x1, y1, z1, x1, y1 + 1, z1, x1 + 1, y1, z1);  // top
  plane(x1, y1, z1, x1 + 1, y1, z1, x1, y1, z1 + 1);  // north
  plane(x1, y1, z1, x1, y1, z1 + 1, x1, y1 + 1, z1);  // east
  s << "}\n";
  return s.str();
}

}  // namespace contentfixtures
