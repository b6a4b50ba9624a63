// keztex: writes the images of the default content into a content folder.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "CommandLine.h"
#include "ImageFile.h"
#include "Textures.h"

namespace {

// Either writes the program's icon as a PNG of a checked size, or draws every default content
// image and writes it below the given folder. The table in main pairs each relative path with a
// file format and a function that draws the image. main walks the table in order, creates the
// parent folders before each write, and stops with exit code 1 at the first write that fails. All
// six sky faces share one drawing function, so each table entry uses a lambda to bind its face
// index.
constexpr const char* kUsage =
    "usage: keztex <content folder>\n"
    "       keztex --icon <size> <file.png>\n"
    "  Writes the images of the default content (textures/...) below the folder, or the\n"
    "  program's icon, size x size pixels (16 to 1024), as a PNG file.\n";

// from_chars must consume the whole text and the value must fall in 16..1024. So "64" gives a 64 x
// 64 icon, while "64px", an empty string, "8" or "2000" are refused.
int WriteIcon(const std::string& sizeText, const std::string& file) {
  int size = 0;
  const auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
  if (ec != std::errc() || end != sizeText.data() + sizeText.size() || size < 16 || size > 1024)
    return toolcli::Refuse("keztex", "the icon size must be a whole number from 16 to 1024", kUsage);
  if (!keztex::WritePng(file, keztex::AppIcon(size))) {
    std::fprintf(stderr, "keztex: cannot write %s\n", file.c_str());
    return 1;
  }
  std::printf("keztex: icon %dx%d in %s\n", size, size, file.c_str());
  return 0;
}

enum class Format { Jpeg, Tga, TgaRle, Bmp };

// One row of the content table. make runs only when its row is reached, so each image is drawn
// just before it is written.
struct Entry {
  const char* path;  // relative to the content folder
  Format format;
  std::function<keztex::Image()> make;
};

}  // namespace

int main(int argc, char** argv) {
  if (toolcli::AsksForHelp(argc, argv)) return toolcli::Help(kUsage);
  // The --icon mode is checked before the count test below, and it needs exactly a size and a file
  // name, which makes argc 4.
  if (argc > 1 && std::string(argv[1]) == "--icon") {
    if (argc != 4) return toolcli::Refuse("keztex", "--icon needs a size and a file name", kUsage);
    return WriteIcon(argv[2], argv[3]);
  }
  if (argc != 2)
    return toolcli::Refuse("keztex", argc < 2 ? "no content folder given" : "one content folder only",
                           kUsage);
  // An argument that looks like an option is refused instead of being taken as a folder name.
  if (toolcli::LooksLikeOption(argv[1]))
    return toolcli::Refuse("keztex", std::string("unknown option ") + argv[1], kUsage);
  using namespace keztex;
  const Entry entries[] = {
      {"textures/kez/floor.jpg", Format::Jpeg, Concrete},
      {"textures/kez/wall.jpg", Format::Jpeg, Blocks},
      {"textures/kez/grass_pitch.jpg", Format::Jpeg, GrassPitch},
      {"textures/kez/tiles.jpg", Format::Jpeg, PoolTiles},
      {"textures/kez/metal.jpg", Format::Jpeg, Metal},
      {"textures/kez/ramp.jpg", Format::Jpeg, Hazard},
      {"textures/kez/net.jpg", Format::Jpeg, Net},
      {"textures/kez/plank.jpg", Format::Jpeg, Plank},
      {"textures/kez/lane.tga", Format::Tga, LaneWood},
      {"textures/kez/foulline.jpg", Format::Jpeg, FoulLine},
      {"textures/kez/water.tga", Format::Tga, Water},
      {"textures/kez/crate.tga", Format::TgaRle, Crate},
      {"textures/kez/stripes.bmp", Format::Bmp, Stripes},
      {"textures/models/football.jpg", Format::Jpeg, FootballSkin},
      {"textures/models/bowlingball.tga", Format::Tga, BowlingBall},
      {"textures/models/pin.jpg", Format::Jpeg, PinSkin},
      {"textures/sky/kezsky_rt.jpg", Format::Jpeg, [] { return Sky(0); }},
      {"textures/sky/kezsky_lf.jpg", Format::Jpeg, [] { return Sky(1); }},
      {"textures/sky/kezsky_ft.jpg", Format::Jpeg, [] { return Sky(2); }},
      {"textures/sky/kezsky_bk.jpg", Format::Jpeg, [] { return Sky(3); }},
      {"textures/sky/kezsky_up.jpg", Format::Jpeg, [] { return Sky(4); }},
      {"textures/sky/kezsky_dn.jpg", Format::Jpeg, [] { return Sky(5); }},
      {"textures/newtonstrip.jpg", Format::Jpeg, LogoStrip},
  };
  const std::filesystem::path root = argv[1];
  for (const Entry& e : entries) {
    const std::filesystem::path path = root / e.path;
    std::error_code ec;
    // The error code is never read, so only the write's own result decides whether the run stops.
    std::filesystem::create_directories(path.parent_path(), ec);
    const Image image = e.make();
    bool ok = false;
    switch (e.format) {
      case Format::Jpeg:
        ok = WriteJpeg(path.string(), image);
        break;
      case Format::Tga:
        // The false argument writes plain TGA, while true below asks for run-length coding, which
        // the crate table row uses.
        ok = WriteTga(path.string(), image, false);
        break;
      case Format::TgaRle:
        ok = WriteTga(path.string(), image, true);
        break;
      case Format::Bmp:
        ok = WriteBmp(path.string(), image);
        break;
    }
    // Files written before the failure stay on disk.
    if (!ok) {
      std::fprintf(stderr, "keztex: cannot write %s\n", path.string().c_str());
      return 1;
    }
  }
  // std::size counts the table's rows (23), and this line is reached only when every row was
  // written.
  std::printf("keztex: %zu images in %s\n", std::size(entries), root.string().c_str());
  return 0;
}
