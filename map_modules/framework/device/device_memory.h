// What a render device and its map views hold, as rows of a memory table:
// the buffers of its window and pbuffer surfaces as their EGL
// configurations define them, the GPU memory its render system accounts
// (by kind, with each named part's share), its shader programs, and for
// each attached view the render targets and tile tables of the view's
// framework.
#pragma once

namespace vitrel {
class MemoryTable;
}  // namespace vitrel

namespace veld {

class CGLRenderDevice;

// The device's GL thread, between frames. The views' rows are read on
// their logic thread only: when the calling thread is not the device's
// logic thread they are left out and the row "views (read on the logic
// thread)" says so. Nothing for a null device or table.
void CollectDeviceMemory(CGLRenderDevice* device, vitrel::MemoryTable* table);

}  // namespace veld
