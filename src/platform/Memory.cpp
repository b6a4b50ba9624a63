// Heap trimming through glibc.
#include "platform/Memory.h"

#include <malloc.h>

namespace platform {

void ReturnFreeMemory() { malloc_trim(0); }

}  // namespace platform
