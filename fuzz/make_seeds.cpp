// Writes the seed corpora of the fuzz harnesses from the project's own built content (the content
// folder beside the program), the written cases in fuzz/seeds/ and small images built here.
// Usage: make_seeds <content folder> <written seeds folder> <output folder>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "materials/ImageFixtures.h"
#include "platform/ZipFixture.h"

namespace fs = std::filesystem;
using fixtures::Bytes;

namespace {

fs::path gOut;

void Save(const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(gOut / target);
  std::ofstream out(gOut / target / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Load(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Lump 0 of an "IBSP" level: the entity text. Empty when the header does not hold it.
Bytes EntityLump(const Bytes& level) {
  if (level.size() < 16) return {};
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t(level[at]) | std::uint32_t(level[at + 1]) << 8 | std::uint32_t(level[at + 2]) << 16 |
           std::uint32_t(level[at + 3]) << 24;
  };
  const std::uint64_t offset = u32(8), length = u32(12);
  if (offset + length > level.size()) return {};
  return Bytes(level.begin() + offset, level.begin() + offset + length);
}

fixtures::Rgba Pixel(int x, int y) {
  return {static_cast<std::uint8_t>(x * 60), static_cast<std::uint8_t>(y * 60), 128, 200};
}

void SmallImages() {
  // BMP: bottom-up and top-down, 3 x 2 so that rows carry padding.
  std::vector<std::vector<fixtures::Rgba>> rows(2, std::vector<fixtures::Rgba>(3));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) rows[y][x] = Pixel(x, y);
  Save("bmp", "small-bottom-up.bmp", fixtures::Bmp(3, 2, rows));
  Save("bmp", "small-top-down.bmp", fixtures::Bmp(3, -2, rows));

  // TGA: uncompressed 24 and 32 bits, run-length encoded with one run and one raw packet.
  for (int depth : {24, 32}) {
    Bytes b = fixtures::TgaHeader(2, static_cast<std::uint8_t>(depth), 2, 2);
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < depth / 8; ++c) b.push_back(static_cast<std::uint8_t>(i * 50 + c));
    Save("tga", "small-" + std::to_string(depth) + ".tga", b);
  }
  Bytes rle = fixtures::TgaHeader(10, 32, 4, 2);
  fixtures::Append(rle, {0x83, 10, 20, 30, 255, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  Save("tga", "small-rle.tga", rle);

  // JPEG: grey, colour, progressive colour, CMYK.
  Bytes grey(8 * 8), colour(8 * 8 * 3), cmyk(8 * 8 * 4);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 4);
  for (std::size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<std::uint8_t>(i * 7);
  for (std::size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = static_cast<std::uint8_t>(i * 3);
  Save("jpeg", "small-grey.jpg", fixtures::Jpeg(8, 8, 1, grey, false, 50));
  Save("jpeg", "small-colour.jpg", fixtures::Jpeg(8, 8, 3, colour, false, 50));
  Save("jpeg", "small-progressive.jpg", fixtures::Jpeg(8, 8, 3, colour, true, 50));
  Save("jpeg", "small-cmyk.jpg", fixtures::Jpeg(8, 8, 4, cmyk, false, 50));

  // DDS: DXT1 with its mipmaps, 32-bit RGBA, 24-bit RGB, 16-bit 5:6:5, 8-bit paletted.
  fixtures::DdsHead dxt1;
  dxt1.flags |= 0x20000;  // mipmap count present
  dxt1.width = dxt1.height = 8;
  dxt1.mipmapCount = 4;
  dxt1.pixelFlags = 0x4;  // four-character code
  dxt1.fourCC = "DXT1";
  Bytes b = dxt1.Build();
  for (int block = 0; block < 4 + 1 + 1 + 1; ++block) {
    const Bytes one = fixtures::Dxt1Block(static_cast<std::uint16_t>(0xF800 >> block));
    b.insert(b.end(), one.begin(), one.end());
  }
  Save("dds", "dxt1-mipmaps.dds", b);
  for (const auto& [name, bits, alpha] : {std::tuple{"rgba32", 32u, true}, std::tuple{"rgb24", 24u, false}}) {
    fixtures::DdsHead h;
    h.width = h.height = 2;
    h.pixelFlags = 0x40 | (alpha ? 0x1 : 0);  // RGB, alpha
    h.bitCount = bits;
    h.red = 0xff0000;
    h.green = 0xff00;
    h.blue = 0xff;
    h.alpha = alpha ? 0xff000000 : 0;
    Bytes d = h.Build();
    for (unsigned i = 0; i < 4 * bits / 8; ++i) d.push_back(static_cast<std::uint8_t>(i * 20));
    Save("dds", std::string(name) + ".dds", d);
  }
  fixtures::DdsHead h565;
  h565.width = h565.height = 2;
  h565.pixelFlags = 0x40;
  h565.bitCount = 16;
  h565.red = 0xf800;
  h565.green = 0x7e0;
  h565.blue = 0x1f;
  Bytes d565 = h565.Build();
  fixtures::Append(d565, {0x00, 0xf8, 0xe0, 0x07, 0x1f, 0x00, 0xff, 0xff});
  Save("dds", "rgb565.dds", d565);
  fixtures::DdsHead paletted;
  paletted.width = paletted.height = 2;
  paletted.pixelFlags = 0x20;  // palette indexed, 8 bits
  paletted.bitCount = 8;
  Bytes dp = paletted.Build();
  for (int i = 0; i < 256 * 4; ++i) dp.push_back(static_cast<std::uint8_t>(i));
  fixtures::Append(dp, {0, 1, 2, 3});
  Save("dds", "paletted.dds", dp);
}

// Archives for the archive harness: a small game archive of built content, stored and deflated,
// and the hostile names the search path must refuse.
void ArchiveSeeds(const fs::path& content) {
  const auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  std::vector<zipfixture::Entry> game;
  for (const char* name : {"maps/Playground.bsp", "scripts/kez.shader", "textures/newtonstrip.jpg"})
    if (fs::exists(content / name)) game.emplace_back(name, text(Load(content / name)), game.size() % 2 == 1);
  game.emplace_back("MAPS/A.BSP", "IBSP", true);
  const auto save = [](const std::string& name, const std::vector<zipfixture::Entry>& entries) {
    const std::vector<std::uint8_t> zip = zipfixture::Zip(entries);
    Save("archive", name, Bytes(zip.begin(), zip.end()));
  };
  save("game.pk3", game);
  save("hostile.pk3", {{"../up.txt", "up"},
                       {"C:/drive.txt", "drive"},
                       {"a//b.txt", "empty"},
                       {"textures/d.jpg", "1"},
                       {"textures/D.JPG", "2"},
                       {"scripts/a.shader", "short", true, 1u << 20}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_seeds <content folder> <written seeds folder> <output folder>\n");
    return 2;
  }
  const fs::path content = argv[1], written = argv[2];
  gOut = argv[3];
  fs::remove_all(gOut);

  // The built content, each file to the harness of its format.
  for (const auto& entry : fs::recursive_directory_iterator(content)) {
    if (!entry.is_regular_file()) continue;
    const fs::path& p = entry.path();
    const std::string ext = Lower(p.extension().string()), name = p.filename().string();
    if (ext == ".bsp") {
      const Bytes level = Load(p);
      Save("level", name, level);
      if (const Bytes text = EntityLump(level); !text.empty()) Save("entities", name + ".ent", text);
    } else if (ext == ".shader" || ext == ".mtr") {
      Save("shader", name, Load(p));
    } else if (ext == ".tga" || ext == ".bmp" || ext == ".dds") {
      Save(ext.substr(1), name, Load(p));
    } else if (ext == ".jpg" || ext == ".jpeg") {
      Save("jpeg", name, Load(p));
    } else if (ext == ".kezmesh") {
      Save("mesh", name, Load(p));
    }
  }
  // The written cases, and the level sources (the .map files next to them).
  for (const auto& entry : fs::recursive_directory_iterator(written)) {
    if (!entry.is_regular_file()) continue;
    Save(entry.path().parent_path().filename().string(), entry.path().filename().string(),
         Load(entry.path()));
  }
  SmallImages();
  ArchiveSeeds(content);
  return 0;
}
