// Time from File/Open to the first finished frame, against the floor of only reading the level
// file and decoding the images it uses. Run from build/bin.
#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "app/Kez_Startup.h"
#include "app/ThreeDView_Engine.h"
#include "level/Q3BSP.h"
#include "materials/ImagePrefetch.h"
#include "materials/Kez_Shader_System.h"
#include "materials/Textures.h"

namespace {

using bench::LevelCase;
const LevelCase kLevels[] = {{"Playground", false, "maps/Playground.bsp"},
                             {"oa_thor", true, "maps/oa_thor.bsp"},
                             {"oa_dm1", true, "maps/oa_dm1.bsp"}};

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Processor time of the calling thread (ms).
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Opens the level; a level that does not load ends the benchmark with an error.
bool OpenOrSkip(benchmark::State& state, const std::string& file) {
  if (OpenLevel(file)) return true;
  state.SkipWithError(("the level " + file + " did not load").c_str());
  return false;
}

// The level's content folder with the engine started on it (its messages held by the caller's
// capture); empty, with the benchmark ended, when the content or the GL is missing.
std::string StartOnContentOrSkip(benchmark::State& state, const LevelCase& level) {
  const std::string content = bench::ContentOf(level);
  if (content.empty() || !bench::StartEngineWithout(content)) {
    state.SkipWithError("no content or no GL");
    return {};
  }
  return content;
}

// Minor page faults of the process so far: first touches of fresh memory, which cost this VM
// about 11 µs each (4 KiB), more than decoding the pixels that fill the page.
long MinorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Distinct GL textures the loaded level uses and the bytes of their storage (RGBA8, all levels).
std::pair<int, double> TextureStorage() {
  std::set<GLuint> names;
  for (const TTexture& t : Level.LevelTextures)
    if (t.Id) names.insert(t.Id);
  if (ShaderManager)
    for (const std::uint32_t name : ShaderManager->CachedTextures()) names.insert(name);
  double bytes = 0;
  for (GLuint name : names) {
    glBindTexture(GL_TEXTURE_2D, name);
    for (GLint level = 0;; ++level) {
      GLint w = 0, h = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
      if (w <= 0 || h <= 0) break;
      bytes += 4.0 * w * h;
    }
  }
  return {static_cast<int>(names.size()), bytes};
}

// The shader cache goes, so the next open loads every image again, as the first does. The GL
// textures stay alive, out of the cache's reach: each open fills fresh memory, as the program's
// first open does, instead of pages a deleted texture gave back.
void ForgetTextures() { ShaderManager = std::make_unique<TShaderManager>(BaseDir + "\\"); }

// GL textures of the loaded level and the shader cache go: at the end of a benchmark.
void DeleteTextures() {
  std::set<GLuint> unique;
  for (const TTexture& t : Level.LevelTextures)
    if (t.Id) unique.insert(t.Id);
  if (ShaderManager)
    for (const std::uint32_t name : ShaderManager->CachedTextures()) unique.insert(name);
  const std::vector<GLuint> names(unique.begin(), unique.end());
  glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
  ShaderManager = std::make_unique<TShaderManager>(BaseDir + "\\");  // start-up's split scripts
}

// range(0): the level; range(1): 1 when each open first deletes every texture of the one before
// (their storage can be used again), 0 when it opens as the program's first open does.
void BM_OpenToFirstFrame(benchmark::State& state) {
  const LevelCase& level = kLevels[state.range(0)];
  const bool reuse = state.range(1) == 1;
  state.SetLabel(std::string(level.name) + (reuse ? " reusing storage" : ""));
  platform::MessageCapture quiet;
  const std::string content = StartOnContentOrSkip(state, level);
  if (content.empty()) return;
  const std::string file = content + "/" + level.file;
  // The parts of one open, summed over the iterations: the open itself, the first frame (the GL
  // lays out new textures on first use) and, untimed, a second frame for comparison.
  double openSeconds = 0, firstFrameSeconds = 0, secondFrameSeconds = 0;
  // Processor time of open -> first frame: the GL thread's, and all threads' (on 2 cores the open
  // cannot take less wall time than half of the latter).
  double glThreadMs = 0, allThreadsMs = 0;
  long pageFaults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (reuse)
      DeleteTextures();
    else
      ForgetTextures();
    glFinish();
    state.ResumeTiming();
    const long faultsBefore = MinorPageFaults();
    const double glBefore = ThreadCpuMs(), allBefore = bench::ProcessCpuMs();
    const auto start = Clock::now();
    if (!OpenOrSkip(state, file)) return;
    glFinish();
    const auto opened = Clock::now();
    RenderFrame();
    glFinish();
    const auto drawn = Clock::now();
    glThreadMs += ThreadCpuMs() - glBefore;
    allThreadsMs += bench::ProcessCpuMs() - allBefore;
    pageFaults += MinorPageFaults() - faultsBefore;
    state.PauseTiming();
    RenderFrame();
    glFinish();
    secondFrameSeconds += Seconds(drawn, Clock::now());
    state.ResumeTiming();
    openSeconds += Seconds(start, opened);
    firstFrameSeconds += Seconds(opened, drawn);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["open_ms"] = 1000 * openSeconds / n;
  state.counters["first_frame_ms"] = 1000 * firstFrameSeconds / n;
  state.counters["second_frame_ms"] = 1000 * secondFrameSeconds / n;
  state.counters["page_faults"] = static_cast<double>(pageFaults) / n;
  state.counters["gl_thread_cpu_ms"] = glThreadMs / n;
  state.counters["all_threads_cpu_ms"] = allThreadsMs / n;
  const auto [textures, bytes] = TextureStorage();
  state.counters["textures"] = textures;
  state.counters["texture_MB"] = bytes / 1048576.0;
  state.counters["decode_threads"] = DecodeThreadCount();
  const TImagePrefetchCounts prefetch = LastImagePrefetchCounts();
  state.counters["decoded_ahead"] = static_cast<double>(prefetch.TakenDecoded);
  DeleteTextures();
}
BENCHMARK(BM_OpenToFirstFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A level opened after another one (range(1)), in turn in one process and under the same load:
// with the images of the level left behind that this one does not use deleted before its uploads
// (as the program does) and with every image kept (as opens did before). Each time the level
// before is opened first with no image cached, so both ways start from the same textures; the
// textures of earlier rounds stay alive outside the cache, so a kept image never frees storage.
void BM_OpenAfterAnotherLevel(benchmark::State& state) {
  const LevelCase& level = kLevels[state.range(0)];
  const LevelCase& before = kLevels[state.range(1)];
  const std::string content = bench::ContentOf(level);
  platform::MessageCapture quiet;
  if (content.empty() || bench::ContentOf(before) != content || !bench::StartEngineWithout(content)) {
    state.SkipWithError("no content or no GL");
    return;
  }
  state.SetLabel(std::string(level.name) + " after " + before.name + ": images kept against released");
  const std::string file = content + "/" + level.file, beforeFile = content + "/" + before.file;
  std::vector<double> times[2], faults[2];  // [0] every image kept, [1] unused ones released
  std::size_t rounds = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const int mode = (k + static_cast<int>(rounds)) % 2;
      state.PauseTiming();
      ForgetTextures();
      if (!OpenOrSkip(state, beforeFile)) return;
      RenderFrame();
      ShaderManager->ReleaseUnusedImages = mode == 1;
      glFinish();
      state.ResumeTiming();
      const long faultsBefore = MinorPageFaults();
      const auto start = Clock::now();
      if (!OpenOrSkip(state, file)) return;
      RenderFrame();
      glFinish();
      times[mode].push_back(1000 * Seconds(start, Clock::now()));
      faults[mode].push_back(static_cast<double>(MinorPageFaults() - faultsBefore));
    }
    ++rounds;
  }
  state.counters["kept_ms"] = Median(times[0]);
  state.counters["released_ms"] = Median(times[1]);
  state.counters["kept_page_faults"] = Median(faults[0]);
  state.counters["released_page_faults"] = Median(faults[1]);
  DeleteTextures();
}
BENCHMARK(BM_OpenAfterAnotherLevel)->Args({1, 2})->Args({2, 1})->Unit(benchmark::kMillisecond)->Iterations(5);

// One decode thread against the default, in turn in the same process and under the same load of
// the shared cores: per iteration an open and first frame with each (their order alternating),
// medians of each. The level's images decode on the GL thread, or on workers while it uploads.
void BM_OpenDecodeThreads(benchmark::State& state) {
  const LevelCase& level = kLevels[state.range(0)];
  platform::MessageCapture quiet;
  const std::string content = StartOnContentOrSkip(state, level);
  if (content.empty()) return;
  const int threads = DecodeThreadCount();
  state.SetLabel(std::string(level.name) + ", 1 against " + std::to_string(threads) + " decode threads");
  const std::string file = content + "/" + level.file;
  std::vector<double> times[2], cpu[2];  // ms: [0] one thread, [1] the default; wall, GL thread's CPU
  std::size_t pairs = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const int mode = (k + static_cast<int>(pairs)) % 2;
      state.PauseTiming();
      ForgetTextures();
      ImageDecodeThreads = mode == 0 ? 1 : threads;
      glFinish();
      state.ResumeTiming();
      const auto start = Clock::now();
      const double cpuStart = ThreadCpuMs();
      if (!OpenOrSkip(state, file)) return;
      RenderFrame();
      glFinish();
      times[mode].push_back(1000 * Seconds(start, Clock::now()));
      cpu[mode].push_back(ThreadCpuMs() - cpuStart);
    }
    ++pairs;
  }
  ImageDecodeThreads = 0;
  state.counters["one_thread_ms"] = Median(times[0]);
  state.counters["threads_ms"] = Median(times[1]);
  state.counters["threads"] = threads;
  state.counters["one_thread_cpu_ms"] = Median(cpu[0]);
  state.counters["threads_cpu_ms"] = Median(cpu[1]);
  DeleteTextures();
}
BENCHMARK(BM_OpenDecodeThreads)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(7);

// ---- The floor: read the file and decode every distinct image the load uses ----

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

bool DecodeJpeg(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& pixels) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  error.mgr.output_message = [](j_common_ptr) {};
  bool ok = false;
  if (setjmp(error.jump) == 0) {
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * info.output_components;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.data() + stride * info.output_scanline;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    ok = true;
  }
  jpeg_destroy_decompress(&info);
  return ok;
}

// TGA type 2 (raw) or 10 (run-length), 24 or 32 bits, to BGR(A) rows as stored.
bool DecodeTga(std::span<const std::uint8_t> b, std::vector<std::uint8_t>& pixels) {
  if (b.size() < 18) return false;
  const int type = b[2], width = b[12] | b[13] << 8, height = b[14] | b[15] << 8, bytes = b[16] / 8;
  if ((type != 2 && type != 10) || (bytes != 3 && bytes != 4)) return false;
  const std::size_t total = static_cast<std::size_t>(width) * height * bytes;
  pixels.resize(total);
  std::size_t in = 18 + b[0], out = 0;
  if (type == 2) {
    if (in + total > b.size()) return false;
    std::copy(b.begin() + in, b.begin() + in + total, pixels.begin());
    return true;
  }
  while (out < total && in < b.size()) {
    const int header = b[in++], count = (header & 0x7F) + 1;
    const std::size_t n = static_cast<std::size_t>(count) * bytes;
    if (out + n > total) return false;
    if (header & 0x80) {
      if (in + bytes > b.size()) return false;
      for (int i = 0; i < count; ++i, out += bytes) std::copy_n(b.begin() + in, bytes, pixels.begin() + out);
      in += bytes;
    } else {
      if (in + n > b.size()) return false;
      std::copy_n(b.begin() + in, n, pixels.begin() + out);
      in += n, out += n;
    }
  }
  return out == total;
}

// The image files one load of the level opens (each counted once).
std::vector<std::string> ImagesOfLevel(const std::string& content) {
  std::set<std::string> files;
  for (const TTexture& t : Level.LevelTextures) {
    if (!t.Id) continue;
    for (const char* ext : {".jpg", ".tga"}) {
      const auto path = platform::ResolveBelow(content, t.Name + ext);
      if (path && platform::FileExists(*path)) {
        files.insert(*path);
        break;
      }
    }
  }
  const TIntegerHash& cache = ShaderManager->TextureCache;
  for (int b = 0; b < cache.BucketCount(); ++b)
    for (const THashRecord& r : cache.Bucket(b))
      for (const char* ext : {".bmp", ".dds", ".tga", ".jpg"})
        if (platform::FileExists(r.Key + ext)) {
          files.insert(r.Key + ext);
          break;
        }
  return {files.begin(), files.end()};
}

void BM_ReadAndDecodeFloor(benchmark::State& state) {
  const LevelCase& level = kLevels[state.range(0)];
  platform::MessageCapture quiet;
  const std::string content = StartOnContentOrSkip(state, level);
  if (content.empty()) return;
  const std::string file = content + "/" + level.file;
  if (!OpenOrSkip(state, file)) return;
  const std::vector<std::string> images = ImagesOfLevel(content);
  DeleteTextures();
  std::vector<std::uint8_t> pixels;
  std::size_t decoded = 0;
  const long faultsBefore = MinorPageFaults();
  for (auto _ : state) {
    const auto bsp = platform::ReadWholeFile(file);
    benchmark::DoNotOptimize(bsp);
    decoded = 0;
    for (const std::string& image : images) {
      const auto bytes = platform::ReadWholeFile(image);
      if (!bytes) continue;
      const bool jpeg = image.ends_with(".jpg") || image.ends_with(".JPG");
      if (jpeg ? DecodeJpeg(*bytes, pixels) : DecodeTga(*bytes, pixels)) ++decoded;
      benchmark::DoNotOptimize(pixels.data());
    }
  }
  state.SetLabel(std::string(level.name) + " " + std::to_string(decoded) + " images");
  state.counters["images"] = static_cast<double>(decoded);
  state.counters["page_faults"] =
      static_cast<double>(MinorPageFaults() - faultsBefore) /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_ReadAndDecodeFloor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Where the open's time goes: building a texture's mipmap chain ----

// One 512 x 512 RGB picture uploaded with the full mipmap chain into a fresh texture: by GLU in
// software (the loader before), by the loader's own chain (UploadMipmaps, the same levels), or
// level 0 only with GL building the chain (GL_GENERATE_MIPMAP, not the same levels).
void BM_MipmapUpload(benchmark::State& state) {
  if (!bench::EnsureGL()) {
    state.SkipWithError("no GL");
    return;
  }
  const int way = static_cast<int>(state.range(0));
  const char* const labels[] = {"gluBuild2DMipmaps", "UploadMipmaps", "GL_GENERATE_MIPMAP",
                                "own chain down to 8 x 8 (GL_TEXTURE_MAX_LEVEL 6)"};
  state.SetLabel(labels[way]);
  constexpr int kSize = 512;
  std::vector<std::uint8_t> pixels(kSize * kSize * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 1536);
  std::vector<std::uint8_t> halves[2] = {std::vector<std::uint8_t>(pixels.size() / 4),
                                         std::vector<std::uint8_t>(pixels.size() / 4)};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (auto _ : state) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    if (way == 3) {
      // The smallest levels left out: what a chain without the levels of far-away surfaces saves.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 6);
      glTexImage2D(GL_TEXTURE_2D, 0, 4, kSize, kSize, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
      const std::uint8_t* source = pixels.data();
      for (int level = 1, side = kSize; level <= 6; ++level) {
        std::vector<std::uint8_t>& out = halves[level % 2];
        HalveImage(source, side, side, static_cast<std::size_t>(side) * 3, 3, out.data());
        side /= 2;
        glTexImage2D(GL_TEXTURE_2D, level, 4, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        source = out.data();
      }
    } else if (way == 2) {
      glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
      glTexImage2D(GL_TEXTURE_2D, 0, 4, kSize, kSize, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    } else if (way == 1) {
      UploadMipmaps(GL_TEXTURE_2D, kSize, kSize, GL_RGB, pixels.data());
    } else {
      gluBuild2DMipmaps(GL_TEXTURE_2D, 4, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }
    glFinish();
    glDeleteTextures(1, &texture);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}
BENCHMARK(BM_MipmapUpload)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Fresh memory against memory used before: 16 MiB written once into newly mapped pages, and the
// same into pages written before. The gap is what page faults cost on this machine.
void BM_FreshMemory(benchmark::State& state) {
  const bool fresh = state.range(0) == 0;
  state.SetLabel(fresh ? "new pages" : "pages used before");
  constexpr std::size_t kBytes = 16u << 20;
  std::vector<std::uint8_t> reused(kBytes, 1);
  for (auto _ : state) {
    if (fresh) {
      void* block = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block == MAP_FAILED) {
        state.SkipWithError("mmap failed");
        return;
      }
      std::memset(block, 2, kBytes);
      benchmark::DoNotOptimize(block);
      munmap(block, kBytes);
    } else {
      std::memset(reused.data(), 2, kBytes);
      benchmark::DoNotOptimize(reused.data());
    }
  }
  state.counters["pages"] = static_cast<double>(kBytes / 4096);
}
BENCHMARK(BM_FreshMemory)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
