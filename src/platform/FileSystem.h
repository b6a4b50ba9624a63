// File-system access for the engine: both "\" and "/" separate path components, and a component
// that does not exist with the exact spelling is matched case-insensitively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

// "\" becomes "/", runs of separators collapse to one.
std::string NormalizeSeparators(std::string_view path);

// True when name is relative and has no ".." component, so that joining it to a folder cannot
// lead outside that folder. Names read from content files must pass this.
bool IsSafeRelativeName(std::string_view name);

// The real path of an existing file or directory: exact spelling first, then a case-insensitive
// match component by component. Empty when nothing matches.
std::optional<std::string> ResolvePath(std::string_view path);

// Resolves name below root; refuses (empty result) a name that is not a safe relative name.
std::optional<std::string> ResolveBelow(std::string_view root, std::string_view name);

bool FileExists(std::string_view path);  // a regular file
bool DirectoryExists(std::string_view path);
std::optional<std::uint64_t> FileSize(std::string_view path);

// Whole file; empty optional when it cannot be opened or read.
std::optional<Bytes> ReadWholeFile(std::string_view path);

// Exactly size bytes from offset; empty optional when the range is not wholly inside the file.
std::optional<Bytes> ReadFileRange(std::string_view path, std::uint64_t offset, std::size_t size);

// Names (not paths) of the regular files in dir matching mask ("*" and "?" wildcards, compared
// without regard to case), sorted case-insensitively. Empty when dir does not exist.
std::vector<std::string> ListFiles(std::string_view dir, std::string_view mask);

// Wildcard match without regard to case.
bool MatchesMask(std::string_view name, std::string_view mask);

std::string ExecutablePath();
// Folder of the running executable, without a trailing separator.
std::string ExecutableDir();

// The user's pictures folder (XDG_PICTURES_DIR, as the environment or ~/.config/user-dirs.dirs
// names it) when it exists; empty otherwise.
std::string PicturesFolder();
// The local date and time as "YYYY-MM-DD_HH-MM-SS", for names of files the user asks for.
std::string LocalTimeStamp();

// The value of an environment variable; empty when it is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);

// Last path component, after either separator.
std::string FileNameOf(std::string_view path);

}  // namespace platform
