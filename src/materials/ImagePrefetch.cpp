// Image prefetch: a queue of image files decoded in order by a few worker threads.
#include "materials/ImagePrefetch.h"

#include <algorithm>
#include <charconv>

#include "GlobalUnits/Kez_Global.h"
#include "platform/FileSystem.h"

namespace {

// More decode threads than this gain nothing on a level's few hundred images.
constexpr int kMaxDecodeThreads = 16;

// Set only by TImagePrefetchScope and put back by its destructor, so nested scopes restore the
// outer prefetch in turn.
TImagePrefetch* activePrefetch = nullptr;
// Written only when a prefetch with workers is destroyed; a prefetch without workers leaves the
// earlier counts in place.
TImagePrefetchCounts lastCounts;

}  // namespace

int DecodeThreadCount() {
  if (ImageDecodeThreads > 0) return std::min(ImageDecodeThreads, kMaxDecodeThreads);
  if (const auto text = platform::EnvironmentValue("KEZ_DECODE_THREADS")) {
    int count = 0;
    // The value counts only if the whole text is a positive integer: "8x" or "0" falls through to
    // the processor count.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), count);
    if (error == std::errc() && end == text->data() + text->size() && count > 0)
      return std::min(count, kMaxDecodeThreads);
  }
  // hardware_concurrency may give 0, which the clamp turns into 1.
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxDecodeThreads);
}

TImagePrefetch::TImagePrefetch(int threads) {
  // The GL thread is one of the threads: 4 threads give 3 workers and 5 pictures waiting at most;
  // 1 or fewer give none.
  const int workers = std::clamp(threads, 1, kMaxDecodeThreads) - 1;
  // Enough decoded pictures waiting to keep the uploads busy; each holds a buffer of fresh pages
  // the first time, and fresh pages cost more than the decoding.
  maxWaiting_ = 2 + static_cast<std::size_t>(workers);
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

TImagePrefetch::~TImagePrefetch() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock so that a worker between its predicate check and its wait cannot miss the
    // notify.
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  if (Active()) lastCounts = Counts();
}

TImagePrefetchCounts TImagePrefetch::Counts() {
  const std::lock_guard lock(mutex_);
  TImagePrefetchCounts counts = counts_;
  counts.Workers = static_cast<int>(workers_.size());
  counts.Queued = items_.size();
  return counts;
}

TImagePrefetchCounts LastImagePrefetchCounts() { return lastCounts; }

void TImagePrefetch::Add(const std::vector<std::string>& paths) {
  if (!Active()) return;
  {
    const std::lock_guard lock(mutex_);
    for (const std::string& path : paths) {
      // The index stored is the position push_back is about to fill, which keeps index_ and items_
      // in step.
      if (path.empty() || !index_.try_emplace(path, items_.size()).second) continue;
      items_.push_back(TItem{path, TState::Queued, {}, {}});
    }
  }
  changed_.notify_all();
}

void TImagePrefetch::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Take lowers waiting_ and notifies, which wakes workers paused at the bound.
    changed_.wait(lock, [this] { return stopping_ || (next_ < items_.size() && waiting_ < maxWaiting_); });
    if (stopping_) return;
    const std::size_t at = next_++;
    // next_ has still moved past it, so no worker looks at this item again.
    if (items_[at].State != TState::Queued) continue;  // the GL thread took it first
    items_[at].State = TState::Decoding;
    const std::string path = items_[at].Path;
    // Decoding runs without the lock; Add's push_back can move items_, which is why the path was
    // copied.
    lock.unlock();
    TDecodedImage image;
    std::exception_ptr error;
    try {
      image = DecodeImageFile(path);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    // items_ may have grown meanwhile: the item is found again by its index.
    items_[at].Image = std::move(image);
    items_[at].Error = error;
    items_[at].State = TState::Done;
    ++waiting_;
    changed_.notify_all();
  }
}

std::optional<TDecodedImage> TImagePrefetch::Take(std::string_view path) {
  std::unique_lock lock(mutex_);
  const auto found = index_.find(std::string(path));
  if (found == index_.end()) return std::nullopt;
  TItem& item = items_[found->second];
  switch (item.State) {
    case TState::Taken:
      return std::nullopt;
    // Never counted in waiting_; marking it Taken under the lock keeps any worker from starting
    // it.
    case TState::Queued:
      item.State = TState::Taken;
      ++counts_.TakenQueued;
      lock.unlock();
      return DecodeImageFile(path);
    case TState::Decoding:
    case TState::Done:
      break;
  }
  const std::size_t at = found->second;
  // The worker raised waiting_ when it finished, so it is lowered here once the item is Done.
  changed_.wait(lock, [&] { return items_[at].State == TState::Done; });
  TItem& done = items_[at];
  done.State = TState::Taken;
  --waiting_;
  ++counts_.TakenDecoded;
  TDecodedImage image = std::move(done.Image);
  const std::exception_ptr error = done.Error;
  lock.unlock();
  changed_.notify_all();
  // Raised only after the lock is released and the item marked Taken, so the queue stays usable.
  if (error) std::rethrow_exception(error);
  return image;
}

TImagePrefetch* ActiveImagePrefetch() { return activePrefetch; }

TImagePrefetchScope::TImagePrefetchScope(TImagePrefetch& prefetch) : previous_(activePrefetch) {
  // A prefetch without workers is not installed; the loaders keep the previous one, possibly none.
  activePrefetch = prefetch.Active() ? &prefetch : previous_;
}

TImagePrefetchScope::~TImagePrefetchScope() { activePrefetch = previous_; }
