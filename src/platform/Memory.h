// The process's heap as a whole.
#pragma once

namespace platform {

// Gives the free pages of every heap arena back to the system. A level's open frees hundreds of
// megabytes of decode buffers, some on worker threads' arenas, which the allocator would otherwise
// keep resident for the rest of the run.
void ReturnFreeMemory();

}  // namespace platform
