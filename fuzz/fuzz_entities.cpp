// The level's entity text alone (spawn points, entity blocks, targets): the part of a level load
// that reads free text, thousands of times faster than a whole load.
#include <string_view>

#include "FuzzSupport.h"
#include "level/Q3BSP.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::SilenceMessages();
  TQuake3BSP level;
  ParseEntities(level, std::string_view(reinterpret_cast<const char*>(data), size));
  ResolveTargets(level);
  return 0;
}
