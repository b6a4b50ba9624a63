// The level loader on a whole file: header, lumps, entities, bodies and textures, on the off-screen
// GL context, and the visibility culling's choice of faces on what it read. The content folder is
// empty, so texture and shader look-ups stay cheap.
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
  if (LoadLevel(Level, path)) {
    // The culling's tree walk and face choice from an eye at the world's centre and at its corner.
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -8, 0};
    for (int corner = 0; corner < 2 && !Level.Models.empty(); ++corner) {
      const TBSPModel& world = Level.Models[0];
      const TVector3 eye =
          corner ? world.Mins
                 : TVector3{(world.Mins.x + world.Maxs.x) / 2, (world.Mins.y + world.Maxs.y) / 2,
                            (world.Mins.z + world.Maxs.z) / 2};
      const float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eye.x, -eye.y, -eye.z, 1};
      SelectVisibleFaces(Level.Visibility, Level, modelview, projection);
    }
  }
  ClearLevel(Level);
  return 0;
}
