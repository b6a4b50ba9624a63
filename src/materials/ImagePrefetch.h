// Image decoding ahead of the upload: while a level opens, worker threads read and decode the
// image files it will load, and the loaders on the GL thread take the decoded pictures from here.
// The uploads keep their order, so texture names and the picture are those of a serial open.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "materials/Textures.h"

// Threads that decode images while a level opens, the GL thread among them: the setting
// ImageDecodeThreads when above 0, else KEZ_DECODE_THREADS from the environment, else the
// machine's processors. 1 decodes every image on the GL thread as it is uploaded.
int DecodeThreadCount();

// What one prefetch did, for tests and benchmarks.
struct TImagePrefetchCounts {
  int Workers = 0;
  std::size_t Queued = 0;        // image files queued
  std::size_t TakenDecoded = 0;  // taken after a worker had started or finished them
  std::size_t TakenQueued = 0;   // taken before any worker started them: decoded on the GL thread
};

class TImagePrefetch {
 public:
  // threads - 1 workers (see DecodeThreadCount); with fewer than 2 threads nothing is prefetched.
  explicit TImagePrefetch(int threads);
  ~TImagePrefetch();  // waits for the pictures being decoded; the others are dropped
  TImagePrefetch(const TImagePrefetch&) = delete;
  TImagePrefetch& operator=(const TImagePrefetch&) = delete;

  bool Active() const { return !workers_.empty(); }
  // Queues image files (full paths, as the loaders are given them) in the order they will be
  // loaded; a path queued before is skipped.
  void Add(const std::vector<std::string>& paths);
  // The decoded picture of a queued path, once; nothing for a path never queued or taken before.
  // A path no worker has started is decoded here and now rather than waited for. An exception of
  // the decode (out of memory) comes out here, where the serial load would have raised it.
  std::optional<TDecodedImage> Take(std::string_view path);
  TImagePrefetchCounts Counts();

 private:
  enum class TState { Queued, Decoding, Done, Taken };
  struct TItem {
    std::string Path;
    TState State = TState::Queued;
    TDecodedImage Image;
    std::exception_ptr Error;
  };
  void Work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TItem> items_;
  std::unordered_map<std::string, std::size_t> index_;  // path -> item
  std::size_t next_ = 0;                                // first item no worker has looked at
  std::size_t waiting_ = 0;  // decoded, not yet taken: workers pause at a bound, so memory stays small
  std::size_t maxWaiting_ = 0;
  bool stopping_ = false;
  TImagePrefetchCounts counts_;
  std::vector<std::thread> workers_;
};

// The counts of the last prefetch that ran workers, taken when it ended.
TImagePrefetchCounts LastImagePrefetchCounts();

// The prefetch the loaders consult (GL thread only); none outside a level's open.
TImagePrefetch* ActiveImagePrefetch();

// Makes a prefetch the one the loaders consult for a scope.
class TImagePrefetchScope {
 public:
  explicit TImagePrefetchScope(TImagePrefetch& prefetch);
  ~TImagePrefetchScope();
  TImagePrefetchScope(const TImagePrefetchScope&) = delete;
  TImagePrefetchScope& operator=(const TImagePrefetchScope&) = delete;

 private:
  TImagePrefetch* previous_;
};
