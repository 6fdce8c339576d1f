/*
 * Gathers a device's memory rows from the outside in: first the EGL surface buffers, then the
 * render system's own accounting, then the framework of each attached view. Each stage is skipped
 * by itself when its source is absent, so a device without a render target still reports its
 * render system and views.
 */
#include "map_modules/framework/device/device_memory.h"

#include <string>

#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/view_memory.h"
#include "render/base/memory_table.h"
#include "render/gles/egl_helper.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"

namespace veld {

void CollectDeviceMemory(CGLRenderDevice* device, vitrel::MemoryTable* table) {
  if (device == nullptr || table == nullptr) return;
  RenderDeviceSurface& surface = device->surface();
  if (DeviceRenderTarget* target = surface.renderTarget()) {
    vitrel::EglSurfaceBuffers buffers;
    if (target->eglHelper().GetWindowSurfaceBuffers(&buffers)) buffers.AddRows(table, "surface");
    if (target->eglHelper().GetPbufferSurfaceBuffers(&buffers)) buffers.AddRows(table, "pbuffer");
  }
  if (vitrel::RenderSystem* system = surface.getRenderSystem()) {
    system->AddMemoryRows(table);
    if (vitrel::RenderManager* manager = system->GetRenderManager()) {
      table->AddEntries("shader programs", manager->GetProgramCount(), 0, 0);
    }
  }
  if (!device->threads().isInLogicalThread()) {
    table->AddEntries("views (read on the logic thread)", device->views().getMapViewCount(), 0, 0);
    return;
  }
  const size_t count = device->views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = device->views().getMapViewAt(i);
    // A skipped view still uses up its index, so the number in a row's prefix is the position in
    // the device's list.
    if (view == nullptr) continue;
    // Each view gets a table of its own so that Append can put that view's prefix on its rows
    // alone. With two views the prefixes are "view 0: " and "view 1: "; a single view's rows carry
    // none.
    vitrel::MemoryTable rows;
    CollectFrameworkMemory(view->GetMapEnv(), &rows);
    table->Append(rows, count > 1 ? "view " + std::to_string(i) + ": " : std::string());
  }
}

}  // namespace veld
