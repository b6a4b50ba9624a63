// The image prefetch under ThreadSanitizer (scripts/tsan-image-prefetch.sh builds and runs it):
// worker threads decode images from loose files and from a mounted archive while the main
// thread takes them in another order. No GL. Exit status 0 when every picture came out right.
#include <cstdio>
#include <string>
#include <vector>

#include "materials/ImagePrefetch.h"
#include "platform/ContentSearch.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <game folder with pics.pk3 and loose textures/> <images per source>\n",
                 argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int count = std::stoi(argv[2]);
  std::vector<std::string> messages;
  if (!platform::MountContentFolders({.baseFolder = folder}, messages)) {
    std::fprintf(stderr, "cannot mount %s\n", folder.c_str());
    return 1;
  }
  // Image i is one colour: red i, green 7 (archive) or 9 (loose file), blue 255 - i.
  std::vector<std::string> paths;
  std::vector<int> green;
  for (const char* source : {"zip", "loose"})
    for (int i = 0; i < count; ++i) {
      const auto path = platform::FindContent(
          "/nonexistent", "textures/" + std::string(source) + "/p" + std::to_string(i) + ".tga");
      if (!path) {
        std::fprintf(stderr, "textures/%s/p%d.tga not found\n", source, i);
        return 1;
      }
      paths.push_back(*path);
      green.push_back(std::string(source) == "zip" ? 7 : 9);
    }
  int failures = 0;
  for (int round = 0; round < 3; ++round) {
    TImagePrefetch prefetch(4);
    prefetch.Add(paths);
    for (std::size_t k = paths.size(); k-- > 0;) {
      const int i = static_cast<int>(k % static_cast<std::size_t>(count));
      const auto image = prefetch.Take(paths[k]);
      const bool right = image && image->Kind == TDecodedImage::TKind::Pixels && image->Bytes.size() >= 3 &&
                         image->Bytes[0] == i && image->Bytes[1] == green[k] && image->Bytes[2] == 255 - i;
      if (!right) {
        std::fprintf(stderr, "%s: wrong picture%s\n", paths[k].c_str(), image ? "" : " (none)");
        ++failures;
      }
    }
  }
  platform::UnmountContent();
  std::printf("%zu images, 3 rounds: %s\n", paths.size(), failures ? "FAILED" : "all right");
  return failures ? 1 : 0;
}
