/*
 * Builds noise textures on first demand and hands them to the render side through the framework's
 * resource queue. Request drives a small state machine per id: fill and commit once, then poll the
 * resource on later calls, committing again if it was dropped. The state lives in the id's map
 * entry, where a failure is final.
 */
#include "map_modules/framework/view_framework/binders/zv_dither_textures.h"

#include <random>

#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/resources/texture_resource.h"

namespace {
constexpr int32_t kDitherTraceId = 10;
}  // namespace

CZvDitherTextures::CZvDitherTextures(vitrel::Framework* framework) : m_framework(framework) {}

CZvDitherTextures::~CZvDitherTextures() = default;

void CZvDitherTextures::FillNoise(int32_t id, uint8_t* rgba) {
  // The unsigned product wraps modulo 2^32, which gives a fixed seed per id: id 101 seeds with
  // 1810039510.
  std::minstd_rand random(static_cast<uint32_t>(id) * 2654435761u + 1u);
  for (int32_t i = 0; i < kSize * kSize * 4; ++i) rgba[i] = static_cast<uint8_t>(random() >> 7);
}

// Counts only commits the queue accepted; a missing queue or a refusal leaves attempts as it was.
bool CZvDitherTextures::Commit(Entry* entry) {
  vitrel::ResourceQueue* queue = m_framework != nullptr ? m_framework->GetResourceQueue() : nullptr;
  if (queue == nullptr || !queue->Commit(entry->resource.Get(), true)) return false;
  ++entry->attempts;
  return true;
}

int32_t CZvDitherTextures::Request(int32_t id, vitrel::RefCounted** texture) {
  if (texture != nullptr) *texture = nullptr;
  if (id < kFirstId || id >= kFirstId + kCount || m_framework == nullptr) return kFailed;
  Entry& entry = m_entries[id];
  if (entry.failed) return kFailed;
  if (entry.resource == nullptr) {
    vitrel::ImageData image;
    image.width = kSize;
    image.height = kSize;
    image.format = vitrel::kPixelFormatRGBA8;
    const uint32_t bytes = static_cast<uint32_t>(kSize * kSize * 4);
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
    if (!image.data.Resize(bytes)) {
      entry.failed = true;
      return kFailed;
    }
    FillNoise(id, static_cast<uint8_t*>(image.data.data()));
    if (!resource->Initialize(nullptr, image, false, kDitherTraceId)) {
      entry.failed = true;
      return kFailed;
    }
    entry.resource = resource;
    if (!Commit(&entry)) {
      entry.failed = true;
      return kFailed;
    }
    return kCreating;
  }
  const int32_t state = entry.resource->GetState();
  if (state == vitrel::kResourceCreated && entry.resource->IsReady()) {
    if (texture != nullptr) *texture = entry.resource.Get();
    return kReady;
  }
  // A created resource that is not ready yet also lands here and is simply polled again.
  if (state != vitrel::kResourceNotCreated) return kCreating;
  // Dropped before the render side made it: again, a few times.
  if (entry.attempts >= kCreateAttempts || !Commit(&entry)) {
    // With kCreateAttempts at 3, the first commit and two repeats are used up before this gives
    // up; failed then stops later calls from building the texture anew.
    entry.resource.Reset();
    entry.failed = true;
    return kFailed;
  }
  return kCreating;
}
