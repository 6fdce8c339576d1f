// The render-pass split configuration file: when the render system reports
// that its render pass has to be split (status code 52), the fact is kept
// in "renderpass_split_config.kpz" of the application's storage. The engine
// writes the file and never reads it; the write runs on a task of the
// framework's worker pool.
//
// File (16 bytes, little-endian): 32-bit 1, 64-bit 1, 32-bit split flag.
#pragma once

#include <stdint.h>

#include "render/framework/tasks/task.h"

namespace vitrel {
class Framework;
}

namespace veld {

inline constexpr char kRenderPassSplitFileName[] = "renderpass_split_config.kpz";
inline constexpr int32_t kRenderPassSplitStorageModule = 101;
inline constexpr int32_t kRenderPassSplitStatusCode = 52;
inline constexpr uint32_t kRenderPassSplitFileBytes = 16;
inline constexpr uint32_t kRenderPassSplitFirstField = 1;
inline constexpr uint64_t kRenderPassSplitSecondField = 1;

class RenderPassSplitConfig {
 public:
  // When the framework's render system reports status 52, emits the save
  // task; true when a task was taken.
  static bool SaveConfig(vitrel::Framework* framework);
  // Emits the save task (split flag 1); false without a task pool or when
  // the pool refuses it.
  static bool ToSaveConfig(vitrel::Framework* framework, bool flag);
  // Builds and writes the file.
  static bool WriteConfigToFile(bool split);
  // The 16 bytes of the file.
  static void BuildFile(bool split, uint8_t (&out)[kRenderPassSplitFileBytes]);
};

class RenderPassSplitConfigSaveTask : public zrc::AsyncTask {
 public:
  explicit RenderPassSplitConfigSaveTask(bool split);
  void Run() override;

 private:
  bool m_split;
};

}  // namespace veld
