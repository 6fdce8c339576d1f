// Applying the queued range updates of a buffer wrapper (vertex or index) to
// its GPU buffer, on the render thread.
#pragma once

#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "render/base/breadcrumb.h"
#include "render/base/log.h"
#include "render/framework/graphics_resource.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"

namespace vitrel {

// Queues a copy of `data` for `offset` of `buffer`. False without a buffer or
// when the range does not fit the capacity: the GPU buffer's size when it is
// valid, else `cpu_bytes` (the data it will be created from).
template <typename Buffer>
bool QueueBufferRangeUpdate(Buffer* buffer, int32_t cpu_bytes, const DataBlock& data, uint32_t offset,
                            std::vector<std::unique_ptr<BufferRangeUpdate>>& updates) {
  if (buffer == nullptr) return false;
  const uint32_t capacity = buffer->IsValid() ? buffer->GetSize() : static_cast<uint32_t>(cpu_bytes);
  if (!ResourceRangeFits(offset, data.size(), capacity)) return false;
  updates.push_back(std::make_unique<BufferRangeUpdate>(data, offset));
  return true;
}

// Writes `updates` into `buffer` and empties the list. Without buffer mapping
// (ES 2.0) each update is its own write and empty ones are dropped; otherwise
// the buffer is mapped once and every update that fits is copied in. False
// when a write failed or the buffer could not be mapped (the updates are lost
// then). `label` names the wrapper in the log line.
template <typename Buffer>
bool ApplyBufferRangeUpdates(Buffer* buffer, std::vector<std::unique_ptr<BufferRangeUpdate>>& updates,
                             RenderSystemVersion version, int32_t crumb_kind, const char* label, int32_t trace_id) {
  bool result = true;
  if (version == kRenderSystemGLES2 || version == kRenderSystemVersion0) {
    for (const auto& update : updates) {
      if (update->data.size() == 0) continue;
      Breadcrumb::SetValue(crumb_kind, trace_id);
      VITREL_LOGI(kLogTagCore, "[%s Update] [%u]", label, static_cast<uint32_t>(trace_id));
      if (buffer->Write(update->offset, update->data.data(), update->data.size()) != kBufferOk) result = false;
    }
  } else {
    Breadcrumb::SetValue(crumb_kind, trace_id);
    VITREL_LOGI(kLogTagCore, "[%s Update] [%u]", label, static_cast<uint32_t>(trace_id));
    uint8_t* mapped = static_cast<uint8_t*>(buffer->Map(kBufferMapReadWrite));
    if (mapped != nullptr) {
      const uint32_t capacity = buffer->GetSize();
      for (const auto& update : updates) {
        const uint32_t size = update->data.size();
        if (update->data.data() == nullptr || size == 0) continue;
        if (!ResourceRangeFits(update->offset, size, capacity)) continue;
        Breadcrumb::SetRange(crumb_kind, update->offset, size);
        memcpy(mapped + update->offset, update->data.data(), size);
      }
      result = buffer->Unmap();
    } else {
      result = false;
    }
  }
  updates.clear();
  return result;
}

}  // namespace vitrel
