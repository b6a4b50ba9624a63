// Shader scripts: the splitter cuts one script file into shader sources, the parser reads each.
#include <filesystem>

#include "FuzzSupport.h"
#include "materials/Kez_Shader_System.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::SilenceMessages();
  const std::string folder = fuzzsupport::Scratch().Path() + "/shader/";
  fuzzsupport::WriteInput("shader/scripts/fuzz.shader", data, size);
  TShaderManager manager(folder);
  for (const TShaderSrc& source : manager.Sources) {
    try {
      manager.ParseShader(source.Name, source.Body);
    } catch (const EShaderParseError&) {
      // A refused line is the parser's answer to bad input, not a fault.
    }
  }
  return 0;
}
