// Where levels and their content come from: the user's base and mod folders, the level's own game
// folder, and the forms a level can be named in ("oa_dm1", "maps/oa_dm1.bsp", a file path).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Mounts the user's base folder and mod folder (either may be empty). mod is a folder name beside
// base ("missionpack"), or a path. False with the reason when a folder does not exist; messages
// about skipped archives or entries go to messages.
bool SetContentFolders(const std::string& base, const std::string& mod, std::string& error,
                       std::vector<std::string>& messages);

// The file to read for a level as the user named it: an existing file path (relative to the
// working folder) as given, else the name inside the search path, tried as given, below maps/ and
// with ".bsp" added. Empty when nothing matches.
std::string FindLevel(std::string_view programFolder, std::string_view level);

// Level files (maps/*.bsp) of the whole search path, as readable names, sorted by file name.
std::vector<std::string> ListLevels(std::string_view programFolder);

// Mounts the game folder of the level about to be installed (see platform::GameFolderOfLevel);
// skipped archives are noted in messages.
void UseLevelFolder(std::string_view levelFile, std::vector<std::string>& messages);

// "12 of 44 textures have no image", or "" when every texture has one.
std::string MissingImagesNote(int withoutImage, int total);
