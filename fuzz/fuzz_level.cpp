// The level loader on a whole file: header, lumps, entities, bodies and textures, on the off-screen
// GL context. The content folder is empty, so texture and shader look-ups stay cheap.
#include <filesystem>

#include "FuzzSupport.h"
#include "GlobalUnits/Kez_Global.h"
#include "level/Kez_SkyBox.h"
#include "level/Q3BSP.h"
#include "materials/Kez_Shader_System.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    fuzzsupport::EnsureGL();
    fuzzsupport::SilenceMessages();
    BaseDir = fuzzsupport::Scratch().Path() + "/content";
    std::filesystem::create_directories(BaseDir);
    ShaderManager = std::make_unique<TShaderManager>(BaseDir + "/");
    SkyBox = std::make_unique<TSkyBox>();
    return true;
  }();
  (void)ready;
  const std::string path = fuzzsupport::WriteInput("level.bsp", data, size);
  LoadLevel(Level, path);
  ClearLevel(Level);
  return 0;
}
