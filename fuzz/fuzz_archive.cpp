// The archive layer: one input is a game folder's only pk3, mounted, listed and read through the
// content search path as the level loader, the image loaders and the shader manager read it.
#include "FuzzSupport.h"
#include "platform/ContentSearch.h"
#include "platform/FileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string archive = fuzzsupport::WriteInput("base/pak0.pk3", data, size);
  const std::string base = archive.substr(0, archive.rfind('/'));
  const std::string program = fuzzsupport::Scratch().Path() + "/program";
  std::vector<std::string> messages;
  platform::MountContentFolders({"", "", base}, messages);
  for (const char* folder : {"maps", "scripts", "textures", "textures/base"})
    for (const std::string& file : platform::ListContent(program, folder, "*")) {
      platform::FileSize(file);
      platform::ReadWholeFile(file);
      platform::ReadFileRange(file, 4, 8);
    }
  for (const char* name : {"maps/a.bsp", "MAPS/A.BSP", "scripts/a.shader", "../pak0.pk3", "/etc/passwd"})
    if (const auto found = platform::FindContent(program, name)) platform::ReadWholeFile(*found);
  std::string error;
  platform::LevelsInArchive(archive, error);
  platform::UnmountContent();
  return 0;
}
