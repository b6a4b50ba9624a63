// Content search path over PhysicsFS: each archive is mounted at its own mount point and indexed
// once by lower-case name, so lookups are case-insensitive and the search order is ours, not the
// library's. Loose folders go through FileSystem.h's own case-folding lookup.
#include "platform/ContentSearch.h"

#include <physfs.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace platform {
namespace fs = std::filesystem;

namespace {

// Folds ASCII letters one byte at a time with the C locale rules, so the result always has the
// same length as the input. List relies on this when it cuts the original-case entry at the length
// of the lower-case prefix.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Compares names by their lower-case forms and, only when those are equal, by the exact bytes.
// This gives a strict total order. "a.pk3" sorts before "B.pk3", and "A.pk3" sorts before "a.pk3"
// because 'A' < 'a'.
bool LessNoCase(const std::string& a, const std::string& b) {
  const std::string la = Lower(a), lb = Lower(b);
  return la != lb ? la < lb : a < b;
}

// PHYSFS_getErrorByCode can return null for an unknown code, so that case becomes a fixed text
// rather than a null std::string.
std::string LastPhysfsError() {
  const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
  return text ? text : "unknown error";
}

// The library's global state, started on first use and ended with the program.
class PhysfsLibrary {
 public:
  // Starts the library with no argv[0]. Symbolic links are turned off only when start-up
  // succeeded. When it fails, every later Ready() call reports false.
  PhysfsLibrary() : ready_(PHYSFS_init(nullptr) != 0) {
    if (ready_) PHYSFS_permitSymbolicLinks(0);
  }
  ~PhysfsLibrary() {
    if (ready_) PHYSFS_deinit();
  }
  PhysfsLibrary(const PhysfsLibrary&) = delete;
  PhysfsLibrary& operator=(const PhysfsLibrary&) = delete;
  bool Ready() const { return ready_; }

 private:
  bool ready_;
};

// Far more files than any game archive holds (OpenArena's largest has about 6,000): the index of
// a hostile archive stays bounded.
constexpr std::size_t kMaxArchiveEntries = 200000;

// std::unique_ptr never calls its deleter on a null pointer, so PHYSFS_close only ever receives
// handles that were really opened.
struct FileCloser {
  void operator()(PHYSFS_File* f) const { PHYSFS_close(f); }
};
using FileHandle = std::unique_ptr<PHYSFS_File, FileCloser>;

// One place searched: a loose folder (also a *.pk3dir) or a mounted archive.
class Source {
 public:
  // A folder source keeps mountPoint_ empty, which is what IsArchive tests. It never touches the
  // library.
  static Source Folder(std::string path) {
    Source s;
    s.path_ = std::move(path);
    return s;
  }

  // Mounts and indexes the archive; nullopt (with a message) when it cannot be opened.
  static std::optional<Source> Archive(const std::string& path, unsigned serial,
                                       std::vector<std::string>& messages) {
    Source s;
    s.path_ = path;
    // Each archive gets its own mount point from a serial, for example serial 3 gives "/k3".
    // Entries of different archives therefore never merge in the library's tree. The final 1
    // appends the archive to the library's search path.
    s.mountPoint_ = "/k" + std::to_string(serial);
    if (!PHYSFS_mount(path.c_str(), s.mountPoint_.c_str(), 1)) {
      messages.push_back("The archive " + path + " cannot be opened (" + LastPhysfsError() + "): skipped.");
      return std::nullopt;
    }
    // Set before indexing so that, if Index fails, the destructor of s still unmounts the archive.
    s.mounted_ = true;
    if (!s.Index(messages)) return std::nullopt;
    return s;
  }

  // Delegates to move assignment. That assignment first unmounts whatever this object holds, which
  // is nothing for a fresh object.
  Source(Source&& other) noexcept { *this = std::move(other); }
  Source& operator=(Source&& other) noexcept {
    if (this != &other) {
      Unmount();
      path_ = std::move(other.path_);
      mountPoint_ = std::move(other.mountPoint_);
      entries_ = std::move(other.entries_);
      // The moved-from source is left unmounted, so its destructor does not unmount the archive
      // that this object now owns.
      mounted_ = std::exchange(other.mounted_, false);
    }
    return *this;
  }
  ~Source() { Unmount(); }

  bool IsArchive() const { return !mountPoint_.empty(); }
  const std::string& Path() const { return path_; }

  // Readable name of name (already checked as safe), or nullopt.
  std::optional<std::string> Find(std::string_view name) const {
    // Loose folders are resolved on disk for each lookup. Only archives use the lower-case index
    // built at mount time.
    if (!IsArchive()) {
      auto p = ResolveBelow(path_, name);
      if (p && FileExists(*p)) return p;
      return std::nullopt;
    }
    const auto it = entries_.find(Lower(NormalizeSeparators(name)));
    if (it == entries_.end()) return std::nullopt;
    // The readable name is the archive path, a slash and the stored entry name, e.g.
    // "/games/base/pak0.pk3/maps/q3dm1.bsp". ArchiveSourceOf maps such names back to this source.
    return path_ + "/" + it->second;
  }

  // (file name, readable name) of the files directly in folder matching mask.
  std::vector<std::pair<std::string, std::string>> List(std::string_view folder,
                                                        std::string_view mask) const {
    std::vector<std::pair<std::string, std::string>> out;
    if (!IsArchive()) {
      const auto dir = ResolveBelow(path_, folder);
      if (!dir) return out;
      for (std::string& n : ListFiles(*dir, mask)) out.emplace_back(n, *dir + "/" + n);
      return out;
    }
    // Adds a trailing slash, so folder "maps" becomes prefix "maps/". An empty folder leaves the
    // prefix empty and lists the archive's root.
    std::string prefix = Lower(NormalizeSeparators(folder));
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (const auto& [key, entry] : entries_) {
      // Keeps only direct children. With prefix "maps/", "maps/a.bsp" passes, but "maps/sub/b.bsp"
      // is skipped because another '/' follows the prefix.
      if (!key.starts_with(prefix) || key.find('/', prefix.size()) != std::string::npos) continue;
      // Cuts the stored, original-case name at the prefix length. This is valid because Lower
      // keeps lengths unchanged.
      const std::string name = entry.substr(prefix.size());
      if (MatchesMask(name, mask)) out.emplace_back(name, path_ + "/" + entry);
    }
    return out;
  }

  // The entry's exact name inside the archive for a name as given (any case).
  std::optional<std::string> EntryName(std::string_view name) const {
    // Lower-cases without normalizing separators. Callers pass names that are already normalized.
    const auto it = entries_.find(Lower(name));
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }

  // Opens through the archive's own mount point, not the search path, so an entry of the same name
  // in another archive cannot be read instead.
  FileHandle Open(const std::string& entry) const {
    return FileHandle(PHYSFS_openRead((mountPoint_ + "/" + entry).c_str()));
  }

 private:
  Source() = default;

  void Unmount() {
    // PHYSFS_unmount takes the archive's path as it was mounted, not the mount point.
    if (mounted_) PHYSFS_unmount(path_.c_str());
    mounted_ = false;
  }

  // Every regular file below the mount point, by lower-case name. A name that could lead outside
  // the archive is skipped, and of names that differ only in case the first in sorted order wins.
  // The library builds its folder tree from the names as stored, so a hostile name shows up as a
  // "..", "." or empty folder (which would repeat without end) or as one it cannot stat: none of
  // them is entered. False when the archive's root cannot be listed at all.
  bool Index(std::vector<std::string>& messages) {
    // Walks the tree depth-first with an explicit stack of directories, starting at the mount
    // point.
    std::vector<std::string> pending{mountPoint_};
    std::vector<std::string> unsafe, clashes;
    bool rootListed = false;
    while (!pending.empty()) {
      const std::string dir = std::move(pending.back());
      pending.pop_back();
      char** list = PHYSFS_enumerateFiles(dir.c_str());
      if (!list) continue;
      // Only the root's listing decides whether the archive counts as readable. Subfolders that
      // cannot be listed are silently skipped.
      rootListed = rootListed || dir == mountPoint_;
      // The cap stops adding entries once the map holds kMaxArchiveEntries. Folders still pending
      // are listed, but none of their items is taken.
      for (char** item = list; *item && entries_.size() < kMaxArchiveEntries; ++item) {
        const std::string_view component = *item;
        const std::string full = dir + "/" + *item;
        // Strips the mount point and its slash: "/k3/maps/x.bsp" becomes "maps/x.bsp".
        std::string entry = full.substr(mountPoint_.size() + 1);
        PHYSFS_Stat stat{};
        // Components that are empty, "." or "..", that contain ':' or '\\', or that cannot be
        // stat'ed are recorded as unsafe and never entered or indexed.
        if (component.empty() || component == "." || component == ".." ||
            component.find_first_of(":\\") != std::string_view::npos || !PHYSFS_stat(full.c_str(), &stat)) {
          unsafe.push_back(std::move(entry));
          continue;
        }
        if (stat.filetype == PHYSFS_FILETYPE_DIRECTORY) {
          pending.push_back(full);
          continue;
        }
        if (stat.filetype != PHYSFS_FILETYPE_REGULAR) continue;
        // The key is the lower-case name and the value is the name as stored.
        auto [it, added] = entries_.try_emplace(Lower(entry), entry);
        if (!added) {
          clashes.push_back(entry);
          // On a case clash the smaller exact name stays in the map. Of "Maps/A.bsp" and
          // "maps/a.bsp", "Maps/A.bsp" is kept whichever is listed first.
          if (entry < it->second) std::swap(it->second, entry);
        }
      }
      PHYSFS_freeList(list);
    }
    // An archive whose root cannot be listed is rejected. The caller's nullopt destroys s, which
    // unmounts it.
    if (!rootListed) {
      messages.push_back("The archive " + path_ +
                         " lists no entries that can be read (a damaged directory?): skipped.");
      return false;
    }
    if (entries_.size() >= kMaxArchiveEntries)
      messages.push_back(path_ + ": more than " + std::to_string(kMaxArchiveEntries) +
                         " entries; the rest are skipped.");
    if (!unsafe.empty())
      messages.push_back(path_ + ": " + std::to_string(unsafe.size()) + " entr" +
                         (unsafe.size() == 1 ? "y" : "ies") +
                         " with a name leading outside the archive skipped (" + unsafe.front() + ").");
    if (!clashes.empty())
      messages.push_back(
          path_ + ": " + std::to_string(clashes.size()) +
          " entries whose names differ only in case from another; the first in sorted order is used (" +
          clashes.front() + ").");
    return true;
  }

  // path_ is the folder or archive path, entries_ is filled only for archives, and mounted_ tells
  // the destructor whether to unmount.
  std::string path_;
  std::string mountPoint_;  // empty for a folder
  std::unordered_map<std::string, std::string> entries_;
  bool mounted_ = false;
};

// Process-wide search state. folders holds the absolute level, mod and base folders, and mounted
// maps each distinct folder to its sources.
struct State {
  std::unique_ptr<PhysfsLibrary> library;
  ContentFolders folders;
  // One game folder's sources, highest priority first.
  std::map<std::string, std::vector<Source>> mounted;
  // Only ever increases, so a mount point is never reused, even for an archive that was unmounted.
  unsigned nextSerial = 0;
  // Increased whenever the set or order of sources changes, so callers can compare
  // ContentGeneration values to see whether earlier lookups are stale.
  std::uint64_t generation = 0;

  // The library object is created once and kept even when it failed to start. Each later call then
  // adds the same message again and returns false.
  bool EnsureLibrary(std::vector<std::string>& messages) {
    if (!library) library = std::make_unique<PhysfsLibrary>();
    if (!library->Ready()) messages.push_back("The archive library cannot start: " + LastPhysfsError());
    return library->Ready();
  }

  // The search order: level, mod, base.
  std::vector<const Source*> Order() const {
    std::vector<const Source*> out;
    std::vector<std::string> seen;
    for (const std::string* f : {&folders.levelFolder, &folders.modFolder, &folders.baseFolder}) {
      // A folder used for two roles, such as level and base being the same folder, is searched
      // only once, at its highest priority.
      if (f->empty() || std::find(seen.begin(), seen.end(), *f) != seen.end()) continue;
      seen.push_back(*f);
      const auto it = mounted.find(*f);
      if (it == mounted.end()) continue;
      for (const Source& s : it->second) out.push_back(&s);
    }
    return out;
  }

  ~State() {
    mounted.clear();  // unmounts before the library ends
    library.reset();
  }
};

// A function-local static, built on first use. ~State unmounts every source before the library
// ends.
State& Current() {
  static State state;
  return state;
}

std::string Absolute(std::string_view dir) {
  if (dir.empty()) return {};
  const auto resolved = ResolvePath(dir);
  std::error_code ec;
  // Falls back to the path as given when ResolvePath finds nothing. A failure of fs::absolute is
  // ignored and yields an empty path.
  fs::path p = fs::absolute(resolved ? *resolved : std::string(dir), ec);
  std::string out = p.lexically_normal().generic_string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// A game folder's sources, highest priority first: its loose files, then its *.pk3 archives and
// *.pk3dir folders with later names (case-insensitive order) overriding earlier ones.
std::vector<Source> MountGameFolder(State& state, const std::string& folder,
                                    std::vector<std::string>& messages) {
  // Loose files come first, so they override every archive in the same folder.
  std::vector<Source> sources;
  sources.push_back(Source::Folder(folder));
  std::vector<std::string> names;
  std::error_code ec;
  // Errors stop the scan quietly, and an unreadable folder yields only its loose-file source.
  // is_regular_file and is_directory use typeError so that a bad entry does not throw.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    if ((MatchesMask(name, "*.pk3") && it->is_regular_file(typeError)) ||
        (MatchesMask(name, "*.pk3dir") && it->is_directory(typeError)))
      names.push_back(name);
  }
  // Sorts ascending and then walks in reverse. For pak0.pk3, pak1.pk3 and zz.pk3dir, the order is
  // folder, zz.pk3dir, pak1.pk3, pak0.pk3.
  std::sort(names.begin(), names.end(), LessNoCase);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string path = folder + "/" + *it;
    if (MatchesMask(*it, "*.pk3dir")) {
      sources.push_back(Source::Folder(path));
    } else if (state.EnsureLibrary(messages)) {
      if (auto archive = Source::Archive(path, state.nextSerial++, messages))
        sources.push_back(std::move(*archive));
    }
  }
  return sources;
}

// Rebuilds state.mounted from the current folders. Sources of folders no longer named are
// destroyed, and so unmounted, when kept replaces the old map. Returns false if any named folder
// is missing, but the existing folders are still mounted.
bool Remount(State& state, const ContentFolders& previousOrder, std::vector<std::string>& messages) {
  bool allFound = true;
  std::map<std::string, std::vector<Source>> kept;
  for (const std::string* f :
       {&state.folders.levelFolder, &state.folders.modFolder, &state.folders.baseFolder}) {
    // Skips a folder already handled for a higher-priority role.
    if (f->empty() || kept.count(*f)) continue;
    if (!DirectoryExists(*f)) {
      messages.push_back("The folder " + *f + " does not exist.");
      allFound = false;
      continue;
    }
    // A folder mounted before keeps its mounts (opening another level of the same game is cheap).
    if (auto it = state.mounted.find(*f); it != state.mounted.end())
      kept.emplace(*f, std::move(it->second));
    else
      kept.emplace(*f, MountGameFolder(state, *f, messages));
  }
  // The folders' order may change without any mount changing (level and base swap places).
  bool changed = kept.size() != state.mounted.size() || state.folders != previousOrder;
  // Counts as a change any folder that was not mounted before, even when the total number of
  // folders is unchanged.
  for (const auto& entry : kept) changed = changed || !state.mounted.count(entry.first);
  state.mounted = std::move(kept);
  if (changed) ++state.generation;
  return allFound;
}

// Finds the first archive in search order whose path, followed by '/', prefixes path, and looks
// the rest up case-insensitively. It returns null if that archive lacks the entry, without trying
// any other source.
const Source* ArchiveSourceOf(std::string_view path, std::string& entry) {
  for (const Source* s : Current().Order()) {
    if (!s->IsArchive()) continue;
    const std::string& a = s->Path();
    // Requires at least one character after the slash, so the archive path alone or with a bare
    // trailing '/' does not match.
    if (path.size() > a.size() + 1 && path.starts_with(a) && path[a.size()] == '/') {
      auto e = s->EntryName(path.substr(a.size() + 1));
      if (!e) return nullptr;
      entry = *e;
      return s;
    }
  }
  return nullptr;
}

}  // namespace

// All three folders are made absolute, so they compare equal to the keys of state.mounted and to
// paths built from them.
bool MountContentFolders(const ContentFolders& folders, std::vector<std::string>& messages) {
  State& state = Current();
  const ContentFolders previous = state.folders;
  state.folders = {Absolute(folders.levelFolder), Absolute(folders.modFolder), Absolute(folders.baseFolder)};
  return Remount(state, previous, messages);
}

// Keeps the mod and base folders. A level folder that equals one of them is searched only once,
// through Order.
bool MountLevelFolder(std::string_view levelFolder, std::vector<std::string>& messages) {
  State& state = Current();
  const ContentFolders previous = state.folders;
  state.folders.levelFolder = Absolute(levelFolder);
  return Remount(state, previous, messages);
}

const ContentFolders& MountedContentFolders() { return Current().folders; }

std::uint64_t ContentGeneration() { return Current().generation; }

// The generation changes only if something was mounted, so repeated calls do not invalidate
// callers' cached results.
void UnmountContent() {
  State& state = Current();
  state.folders = {};
  if (!state.mounted.empty()) ++state.generation;
  state.mounted.clear();
}

// Unsafe names are refused before any lookup. The program folder, "." when empty, is tried before
// every mounted source.
std::optional<std::string> FindContent(std::string_view programFolder, std::string_view name) {
  if (!IsSafeRelativeName(name)) return std::nullopt;
  if (auto p = ResolveBelow(programFolder.empty() ? "." : programFolder, name); p && FileExists(*p)) return p;
  for (const Source* s : Current().Order())
    if (auto found = s->Find(name)) return found;
  return std::nullopt;
}

std::vector<std::string> ListContent(std::string_view programFolder, std::string_view folder,
                                     std::string_view mask) {
  std::vector<std::pair<std::string, std::string>> all;
  if (!IsSafeRelativeName(folder)) return {};
  // A temporary folder source, so the program folder takes part in the same priority and duplicate
  // rules as the mounted sources.
  const Source program = Source::Folder(std::string(programFolder.empty() ? "." : programFolder));
  std::vector<const Source*> order{&program};
  for (const Source* s : Current().Order()) order.push_back(s);
  std::vector<std::string> taken;
  for (const Source* s : order) {
    for (auto& [name, readable] : s->List(folder, mask)) {
      std::string key = Lower(name);
      // A name already taken by a higher-priority source, compared without case, hides every later
      // copy.
      if (std::find(taken.begin(), taken.end(), key) != taken.end()) continue;
      taken.push_back(std::move(key));
      all.emplace_back(std::move(name), std::move(readable));
    }
  }
  // The final order is by file name, not by source, and only the readable names are returned.
  std::sort(all.begin(), all.end(),
            [](const auto& a, const auto& b) { return LessNoCase(a.first, b.first); });
  std::vector<std::string> out;
  out.reserve(all.size());
  for (auto& entry : all) out.push_back(std::move(entry.second));
  return out;
}

// Returns an empty string when the name is not inside a mounted archive, or when that archive
// lacks the entry.
std::string ArchiveOf(std::string_view readableName) {
  std::string entry;
  const Source* s = ArchiveSourceOf(readableName, entry);
  return s ? s->Path() : std::string();
}

std::string GameFolderOfLevel(std::string_view levelPath) {
  std::string path = NormalizeSeparators(levelPath);
  if (const std::string archive = ArchiveOf(path); !archive.empty()) {
    const auto slash = archive.find_last_of('/');
    // Returns the archive's folder: "/games/base/pak0.pk3" gives "/games/base", and "/pak0.pk3"
    // gives "/" because the slash at 0 is kept.
    return slash == std::string::npos ? "." : archive.substr(0, std::max<std::size_t>(slash, 1));
  }
  const std::string absolute = Absolute(path);
  const fs::path parent = fs::path(absolute).parent_path();
  // A loose level counts only if it sits in a folder named maps, in any case.
  // "/games/base/maps/q3dm1.bsp" gives "/games/base".
  if (Lower(parent.filename().string()) != "maps") return {};
  return parent.parent_path().generic_string();
}

std::optional<std::vector<std::string>> LevelsInArchive(std::string_view archivePath, std::string& error) {
  State& state = Current();
  std::vector<std::string> messages;
  if (!state.EnsureLibrary(messages)) {
    error = messages.front();
    return std::nullopt;
  }
  const std::string path = Absolute(archivePath);
  if (!FileExists(path)) {
    error = "The archive " + std::string(archivePath) + " does not exist.";
    return std::nullopt;
  }
  // An archive of the search path is listed as mounted; another is mounted for the listing only.
  const Source* listed = nullptr;
  // Matches by the absolute path, as the archive was mounted, so an archive already on the search
  // path is not mounted a second time.
  for (const auto& [folder, sources] : state.mounted)
    for (const Source& s : sources)
      if (s.IsArchive() && s.Path() == path) listed = &s;
  // A temporary mount lives in own and is unmounted when own is destroyed at return. It still uses
  // up a serial.
  std::optional<Source> own;
  if (!listed) {
    own = Source::Archive(path, state.nextSerial++, messages);
    if (!own) {
      error = messages.front();
      return std::nullopt;
    }
    listed = &*own;
  }
  std::vector<std::string> levels;
  // Returns bare file names such as "q3dm1.bsp", not readable names.
  for (auto& [name, readable] : listed->List("maps", "*.bsp")) levels.push_back(name);
  std::sort(levels.begin(), levels.end(), LessNoCase);
  return levels;
}

namespace detail {

bool IsArchiveEntryName(std::string_view path) {
  std::string entry;
  return ArchiveSourceOf(path, entry) != nullptr;
}

std::optional<std::uint64_t> ArchiveEntrySize(std::string_view path) {
  std::string entry;
  const Source* s = ArchiveSourceOf(path, entry);
  if (!s) return std::nullopt;
  const FileHandle f = s->Open(entry);
  if (!f) return std::nullopt;
  // Reports the size the archive declares for the entry. No data is read.
  const PHYSFS_sint64 length = PHYSFS_fileLength(f.get());
  if (length < 0) return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

std::optional<Bytes> ReadArchiveEntry(std::string_view path, std::string* error) {
  const auto fail = [&](std::string text) -> std::optional<Bytes> {
    if (error) *error = std::move(text);
    return std::nullopt;
  };
  std::string entry;
  const Source* s = ArchiveSourceOf(path, entry);
  if (!s) return fail(std::string(path) + " is not in a mounted archive.");
  const FileHandle f = s->Open(entry);
  if (!f) return fail(std::string(path) + " cannot be opened: " + LastPhysfsError());
  const PHYSFS_sint64 declared = PHYSFS_fileLength(f.get());
  if (declared < 0) return fail(std::string(path) + ": the archive gives no size for it.");
  // The declared size is checked against kMaxArchiveEntryBytes before any memory is reserved.
  if (static_cast<std::uint64_t>(declared) > kMaxArchiveEntryBytes)
    return fail(std::string(path) + " declares " + std::to_string(declared) + " bytes, more than the " +
                std::to_string(kMaxArchiveEntryBytes) + " read from an archive: it is not unpacked.");
  // Grown as data really arrives, so memory follows what the archive holds, not what it claims.
  constexpr std::size_t kChunk = 1u << 20;
  Bytes data;
  const std::uint64_t want = static_cast<std::uint64_t>(declared);
  while (data.size() < want) {
    // Reads at most 1 MiB per step. A declared 2.5 MiB takes steps of 1 MiB, 1 MiB and 0.5 MiB.
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, want - data.size()));
    const std::size_t at = data.size();
    data.resize(at + step);
    const PHYSFS_sint64 got = PHYSFS_readBytes(f.get(), data.data() + at, step);
    // Any short or failed read ends with nothing returned. The message counts the bytes read, for
    // example 1048576 + 300 when the second step returns only 300 bytes.
    if (got < 0 || static_cast<std::size_t>(got) != step)
      return fail(std::string(path) + " is damaged: " + std::to_string(at + std::max<PHYSFS_sint64>(got, 0)) +
                  " of " + std::to_string(want) + " bytes could be unpacked (" + LastPhysfsError() + ").");
  }
  return data;
}

}  // namespace detail

}  // namespace platform
