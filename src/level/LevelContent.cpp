/*
 * Turns the user's folder choices and level names into files through the platform layer:
 * SetContentFolders checks the base and mod folders and mounts them, FindLevel tries a name as a
 * path and then in several forms in the search path, and ListLevels and UseLevelFolder hand on to
 * it. Each check comes before the mount, so a failed call mounts nothing.
 */
#include "level/LevelContent.h"

#include "platform/ContentSearch.h"
#include "platform/FileSystem.h"

bool SetContentFolders(const std::string& base, const std::string& mod, std::string& error,
                       std::vector<std::string>& messages) {
  // Starts from the folders mounted now, so any other setting they hold is kept and only base and
  // mod are replaced.
  platform::ContentFolders folders = platform::MountedContentFolders();
  folders.baseFolder = base;
  folders.modFolder = mod;
  if (!base.empty() && !platform::DirectoryExists(base)) {
    error = "the base folder " + base + " does not exist";
    return false;
  }
  // Only a bare name that is not already a folder is moved: base "q3/baseq3" with mod
  // "missionpack" tries "q3/baseq3/../missionpack"; with no base it tries "./missionpack".
  if (!mod.empty() && mod.find_first_of("/\\") == std::string::npos && !platform::DirectoryExists(mod)) {
    // A bare name is a folder beside the base folder, as game folders sit beside each other.
    const std::string parent = base.empty() ? "." : base + "/..";
    folders.modFolder = parent + "/" + mod;
  }
  if (!folders.modFolder.empty() && !platform::DirectoryExists(folders.modFolder)) {
    error = "the game folder " + mod + " does not exist";
    return false;
  }
  if (!platform::MountContentFolders(folders, messages)) {
    error = "a content folder is missing";
    return false;
  }
  return true;
}

std::string FindLevel(std::string_view programFolder, std::string_view level) {
  if (level.empty()) return {};
  if (auto p = platform::ResolvePath(level); p && platform::FileExists(*p)) return *p;
  const std::string name(level);
  // The size test keeps a name that is just ".bsp" from counting as having the extension.
  const bool hasExtension = name.size() > 4 && platform::MatchesMask(name, "*.bsp");
  std::vector<std::string> candidates{name, "maps/" + name};
  // Without ".bsp" the extended forms come first: "oa_dm1" tries "oa_dm1.bsp", "maps/oa_dm1.bsp",
  // then the bare forms, and the first found wins.
  if (!hasExtension) candidates = {name + ".bsp", "maps/" + name + ".bsp", name, "maps/" + name};
  for (const std::string& c : candidates)
    if (auto found = platform::FindContent(programFolder, c)) return *found;
  return {};
}

std::vector<std::string> ListLevels(std::string_view programFolder) {
  return platform::ListContent(programFolder, "maps", "*.bsp");
}

void UseLevelFolder(std::string_view levelFile, std::vector<std::string>& messages) {
  platform::MountLevelFolder(platform::GameFolderOfLevel(levelFile), messages);
}

std::string MissingImagesNote(int withoutImage, int total) {
  // Zero or a negative count gives "". One of 44 gives "1 of 44 textures has no image".
  if (withoutImage <= 0) return {};
  return std::to_string(withoutImage) + " of " + std::to_string(total) + " texture" +
         (total == 1 ? "" : "s") + (withoutImage == 1 ? " has" : " have") + " no image";
}
