// Where game content is looked up: the program's folder first (as a plain folder, unchanged),
// then game folders, each made of its loose files, its *.pk3 archives (zip) and *.pk3dir folders.
// Names are relative ("textures/base/wall.jpg"), compared without regard to case, and a name that
// could lead outside a folder or archive ("..", absolute, drive) finds nothing.
//
// A file found in an archive is named "<archive path>/<entry name>"; the read functions of
// FileSystem.h accept such a name while that archive stays mounted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace platform {

// Largest archive entry read (bytes): above it an entry is refused before anything is unpacked,
// so a zip bomb's declared size never becomes an allocation.
inline constexpr std::uint64_t kMaxArchiveEntryBytes = 256ull << 20;

// The game folders searched after the program's folder, highest priority first: the level's own
// game folder, then the user's mod folder, then the user's base folder.
struct ContentFolders {
  std::string levelFolder;  // the folder holding the open level's maps/ folder; may be empty
  std::string modFolder;    // --game
  std::string baseFolder;   // --base
  bool operator==(const ContentFolders&) const = default;
};

// Mounts the folders in that order, replacing what was mounted; a folder named twice is mounted
// once. Archives that cannot be opened, and entries with unsafe or duplicate names, are skipped;
// each adds one line to messages. False when a named folder does not exist (the others still mount).
bool MountContentFolders(const ContentFolders& folders, std::vector<std::string>& messages);

// Only the level's folder changes (another level opened); the user's folders stay.
bool MountLevelFolder(std::string_view levelFolder, std::vector<std::string>& messages);

const ContentFolders& MountedContentFolders();

// Changes whenever the mounted sources change, so that caches of found names know to look again.
std::uint64_t ContentGeneration();

// Unmounts everything (the program's folder alone is searched again).
void UnmountContent();

// A readable name for name: below programFolder first, exactly as ResolveBelow, then in the
// mounted game folders. Empty when nothing matches or name is unsafe.
std::optional<std::string> FindContent(std::string_view programFolder, std::string_view name);

// Readable names of the files directly in folder ("scripts/") whose names match mask, from the
// program's folder and every mounted source; a file name present in several sources appears once,
// from the first. Sorted by file name without regard to case.
std::vector<std::string> ListContent(std::string_view programFolder, std::string_view folder,
                                     std::string_view mask);

// The game folder of a level file: the folder that holds its maps/ folder, "" when the level does
// not lie in a maps/ folder. For a level inside an archive, the archive's folder.
std::string GameFolderOfLevel(std::string_view levelPath);

// Levels (maps/*.bsp, file names without folder) of one archive, sorted; messages as for mounting.
std::optional<std::vector<std::string>> LevelsInArchive(std::string_view archivePath, std::string& error);

// The archive part of a readable name ("/x/pak0.pk3" for "/x/pak0.pk3/maps/a.bsp"); empty for a
// plain file.
std::string ArchiveOf(std::string_view readableName);

namespace detail {
// Used by FileSystem.cpp: the entry behind a name inside a mounted archive.
bool IsArchiveEntryName(std::string_view path);
std::optional<std::uint64_t> ArchiveEntrySize(std::string_view path);
std::optional<Bytes> ReadArchiveEntry(std::string_view path, std::string* error = nullptr);
}  // namespace detail

}  // namespace platform
