// Image decoding on worker threads while a level opens: the prefetch queue on its own, and whole
// opens (real levels and small fixtures) that must give the same textures, picture and messages
// with one decode thread and with several.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "LevelFixtures.h"
#include "LevelPicture.h"
#include "TestSupport.h"
#include "app/Kez_Startup.h"
#include "level/Q3BSP.h"
#include "materials/ImageFixtures.h"
#include "materials/ImagePrefetch.h"
#include "materials/Kez_Shader_System.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace {

using levelfixtures::TempDir;

constexpr int kWidth = 320, kHeight = 200;  // pixels
constexpr int kManyThreads = 4;

// An uncompressed 24-bit TGA of one colour.
fixtures::Bytes SolidTga(int side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  fixtures::Bytes file =
      fixtures::TgaHeader(2, 24, static_cast<std::uint16_t>(side), static_cast<std::uint16_t>(side));
  for (int i = 0; i < side * side; ++i) fixtures::Append(file, {b, g, r});
  return file;
}

// ---- The queue on its own (no GL: decoding only) ----

// Files taken in the reverse of their queue order, while the workers are still busy: each comes
// out once with its own pixels, decoded by a worker or, when none had started it, by the taker.
TEST(ImagePrefetch, GivesEachQueuedFileOnceInAnyOrder) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 48; ++i)
    paths.push_back(
        dir.Write("textures/p" + std::to_string(i) + ".tga",
                  SolidTga(64, static_cast<std::uint8_t>(i), 7, static_cast<std::uint8_t>(255 - i))));
  paths.push_back(dir.File("textures/none.tga"));

  TImagePrefetch prefetch(kManyThreads);
  ASSERT_TRUE(prefetch.Active());
  prefetch.Add(paths);
  prefetch.Add({paths[0], paths[1]});  // queued before: skipped
  EXPECT_FALSE(prefetch.Take(dir.File("textures/never-queued.tga")));

  const std::optional<TDecodedImage> missing = prefetch.Take(paths.back());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->Kind, TDecodedImage::TKind::None);
  EXPECT_NE(missing->Message.find("File not found"), std::string::npos) << missing->Message;

  for (int i = 47; i >= 0; --i) {
    std::optional<TDecodedImage> image = prefetch.Take(paths[i]);
    ASSERT_TRUE(image) << i;
    ASSERT_EQ(image->Kind, TDecodedImage::TKind::Pixels) << i;
    EXPECT_EQ(image->Width, 64);
    EXPECT_EQ(image->Format, static_cast<GLenum>(GL_RGB));
    ASSERT_EQ(image->Bytes.size(), 64u * 64u * 3u);
    EXPECT_EQ(image->Bytes[0], i);
    EXPECT_EQ(image->Bytes.back(), 255 - i);
    EXPECT_FALSE(prefetch.Take(paths[i])) << "taken twice: " << i;
  }
  const TImagePrefetchCounts counts = prefetch.Counts();
  EXPECT_EQ(counts.Workers, kManyThreads - 1);
  EXPECT_EQ(counts.Queued, paths.size());
  EXPECT_EQ(counts.TakenDecoded + counts.TakenQueued, paths.size());
}

// One thread means no workers: nothing is queued and every loader decodes for itself.
TEST(ImagePrefetch, OneThreadPrefetchesNothing) {
  TempDir dir;
  const std::string path = dir.Write("a.tga", SolidTga(4, 1, 2, 3));
  TImagePrefetch prefetch(1);
  EXPECT_FALSE(prefetch.Active());
  prefetch.Add({path});
  EXPECT_FALSE(prefetch.Take(path));
  const TImagePrefetchScope scope(prefetch);
  EXPECT_EQ(ActiveImagePrefetch(), nullptr);
}

TEST(ImagePrefetch, ThreadCountSetting) {
  ResetGlobals();
  ImageDecodeThreads = 3;
  EXPECT_EQ(DecodeThreadCount(), 3);
  ImageDecodeThreads = 0;
  EXPECT_GE(DecodeThreadCount(), 1);  // the environment's or the machine's
  ResetGlobals();
}

// ---- Whole opens ----

// What an open produced: every texture name the level and its shaders hold, the messages shown,
// and the level drawing from the first player start.
struct TOpened {
  std::vector<GLuint> levelTextures, shaderTextures;
  std::vector<std::string> messages;
  std::vector<std::uint8_t> picture;
  TImagePrefetchCounts counts;
};

// Opens the level in a fresh GL context (texture names count from 1 again) with that many decode
// threads.
TOpened OpenWith(const std::string& base, const std::string& levelPath, int threads) {
  TOpened out;
  ShutdownEngine();
  std::string error;
  const auto gl = platform::OffscreenGLContext::Create(kWidth, kHeight, &error);
  EXPECT_TRUE(gl) << error;
  if (!gl) return out;
  ResetGlobals();
  EXPECT_TRUE(InitView(kWidth, kHeight));
  BaseDir = base;
  ImageDecodeThreads = threads;
  EXPECT_TRUE(CreateEngine(TStartupOptions{.levelFile = ""}));
  {
    platform::MessageCapture capture;
    EXPECT_TRUE(OpenLevel(levelPath));
    for (const auto& m : capture.Messages()) out.messages.push_back(m.caption + ": " + m.text);
  }
  out.counts = LastImagePrefetchCounts();
  for (const TTexture& t : Level.LevelTextures) out.levelTextures.push_back(t.Id);
  for (int i = 0; i < ShaderManager->Count(); ++i) {
    const TShader& s = ShaderManager->GetShader(i);
    for (const TLayer& stage : s.Stages)
      out.shaderTextures.insert(out.shaderTextures.end(), stage.TextureIds.begin(), stage.TextureIds.end());
    out.shaderTextures.insert(out.shaderTextures.end(), s.SkyBoxTextures.begin(), s.SkyBoxTextures.end());
    out.shaderTextures.insert(out.shaderTextures.end(), {s.EditorImageTexture, s.BumpMapTexture,
                                                         s.DiffuseMapTexture, s.SpecularMapTexture});
  }
  out.picture = ReadBackLevelDrawing(*gl);
  ShutdownEngine();
  return out;
}

void ExpectSameOpen(const TOpened& serial, const TOpened& parallel) {
  EXPECT_EQ(serial.levelTextures, parallel.levelTextures);
  EXPECT_EQ(serial.shaderTextures, parallel.shaderTextures);
  EXPECT_EQ(serial.messages, parallel.messages);
  EXPECT_TRUE(serial.picture == parallel.picture) << "the pictures differ";
}

class DecodeThreadsOpen : public ::testing::TestWithParam<const char*> {};

// A real level: the same texture names for every texture and shader stage (so the same upload
// order), the same messages and the same pixels; and the workers did decode images.
TEST_P(DecodeThreadsOpen, MatchesTheSerialOpen) {
  std::string base = testsupport::CorpusDir();
  if (std::string(GetParam()) == "Playground")
    base = testsupport::BinDir();
  else if (base.empty())
    GTEST_SKIP() << "the OpenArena corpus is not unpacked";
  const std::string path = base + "/maps/" + GetParam() + ".bsp";

  const TOpened serial = OpenWith(base, path, 1);
  const TOpened parallel = OpenWith(base, path, kManyThreads);
  const auto loaded = std::count_if(serial.levelTextures.begin(), serial.levelTextures.end(),
                                    [](GLuint id) { return id != 0; });
  EXPECT_GT(loaded, 3);
  ExpectSameOpen(serial, parallel);
  EXPECT_EQ(parallel.counts.Workers, kManyThreads - 1);
  EXPECT_GT(parallel.counts.TakenDecoded, 0u) << "no image came from a worker";
  std::printf("%s: %zu images queued, %zu taken from workers, %zu decoded on the GL thread\n", GetParam(),
              parallel.counts.Queued, parallel.counts.TakenDecoded, parallel.counts.TakenQueued);
}

INSTANTIATE_TEST_SUITE_P(Levels, DecodeThreadsOpen, ::testing::Values("Playground", "oa_dm1", "oa_thor"));

// Damaged and missing images among good ones: each still gives its own message, in the same
// order, and the good images still load, whether the workers or the GL thread decode them.
TEST(DecodeThreadsOpenDamaged, MessagesStayTheSame) {
  TempDir dir;
  bspfile::Level level = levelfixtures::SmallLevel();
  level.textures = {{"textures/t/good"},
                    {"textures/t/short"},
                    {"textures/t/garbage"},
                    {"textures/t/colormapped"},
                    {"textures/t/good2"}};
  for (int k = 1; k < 5; ++k) levelfixtures::AddQuad(level, -64 + 16.0f * k, -64, 8, 1, k);
  level.models[0].faceCount = 5;
  dir.Write("textures/t/good.tga", SolidTga(16, 200, 10, 10));
  fixtures::Bytes cut = SolidTga(16, 1, 2, 3);
  cut.resize(cut.size() / 2);
  dir.Write("textures/t/short.tga", cut);
  dir.Write("textures/t/garbage.jpg", fixtures::Bytes(300, 0x5a));
  dir.Write("textures/t/colormapped.tga", fixtures::TgaHeader(2, 24, 4, 4, 0, 1));
  dir.Write("textures/t/good2.jpg", fixtures::Jpeg(8, 8, 3, fixtures::Bytes(8 * 8 * 3, 90)));
  const std::string path = dir.Write("maps/damaged.bsp", bspfile::Write(level));

  const TOpened serial = OpenWith(dir.Path(), path, 1);
  const TOpened parallel = OpenWith(dir.Path(), path, kManyThreads);
  ExpectSameOpen(serial, parallel);
  ASSERT_EQ(serial.messages.size(), 3u);
  EXPECT_NE(serial.messages[0].find("Couldn't read file"), std::string::npos) << serial.messages[0];
  EXPECT_NE(serial.messages[1].find("Couldn't load JPG"), std::string::npos) << serial.messages[1];
  EXPECT_NE(serial.messages[2].find("Colormapped TGA files not supported"), std::string::npos)
      << serial.messages[2];
  ASSERT_EQ(serial.levelTextures.size(), 5u);
  EXPECT_NE(serial.levelTextures[0], 0u);
  EXPECT_NE(serial.levelTextures[4], 0u);
  EXPECT_EQ(parallel.counts.Queued, 5u);
}

}  // namespace
