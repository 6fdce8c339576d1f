// The generated-text task: the label texts of a scene's resources that
// wait for their images, rendered together on the thread pool, after which
// the view refreshes its labels and draws a frame.
//
// Threads: made and queued on the logic thread; RunTask on a pool thread
// (the text resources change state by compare-and-swap); the view's label
// refresh goes back to the logic thread through the notifier.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/tasks/task.h"
#include "smartmap/smart_resource_manager.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace smartmap {

// The base of the smart map's data load tasks: a task with its data-source
// type and the view's framework as user data.
class MapDataLoadTaskBase : public zrc::AsyncTask {
 public:
  MapDataLoadTaskBase(vitrel::Framework* framework, int32_t dataSourceType, uint32_t category, int32_t priority,
                      uint32_t type)
      : zrc::AsyncTask(framework, category, priority, type), m_dataSourceType(dataSourceType) {}
  int32_t dataSourceType() const { return m_dataSourceType; }
  vitrel::Framework* framework() const { return static_cast<vitrel::Framework*>(GetUserData()); }

 private:
  int32_t m_dataSourceType;
};

// What the view does once texts were generated: post its label refresh
// back to the logic thread, have labels collected again and frames drawn.
class SmartTextNotifier {
 public:
  virtual ~SmartTextNotifier() = default;
  virtual void OnTextsGenerated(vitrel::Framework* framework) = 0;
};

// The task's words.
inline constexpr int32_t kGenTextSourceType = -1;
inline constexpr uint32_t kGenTextCategory = 8;
inline constexpr uint32_t kGenTextType = 1;
inline constexpr int32_t kGenTextPriority = 4096;
inline constexpr int32_t kGenTextKind = 311;
inline constexpr int32_t kGenTextRenderReason = 206;
inline constexpr size_t kGenTextNameChars = 48;

class SmartMapGenTextTask : public MapDataLoadTaskBase {
 public:
  // Named "SmartMapGenText-<source type>-<priority>" until renamed.
  // The task keeps the notifier alive until it has run (its scene may go
  // first).
  SmartMapGenTextTask(vitrel::Framework* framework, const SmartResourceManagerPtr& manager,
                      std::shared_ptr<SmartTextNotifier> notifier = nullptr);

  // Keeps a reference to `entry`; null is ignored.
  void AddEntry(const vitrel::SmartPtr<SmartTextResource>& entry);
  const std::vector<vitrel::SmartPtr<SmartTextResource>>& entries() const { return m_entries; }
  // How many texts of the last run were built without glyph runs (no glyph
  // engine, or glyphs without metrics).
  int32_t unlaidTexts() const { return m_unlaidTexts; }

  void Run() override { RunTask(); }
  // Renders every entry in order; after at least one, the view is told and
  // a render asked for. Nothing without a resource manager.
  void RunTask();

 private:
  std::vector<vitrel::SmartPtr<SmartTextResource>> m_entries;
  int32_t m_unlaidTexts = 0;
  SmartResourceManagerPtr m_resourceManager;
  std::shared_ptr<SmartTextNotifier> m_notifier;
};

// Collects the manager's texts that wait for their images into one task
// named "GenText-<number of the last one>", empties the waiting list and
// hands the task to the view's pool while it runs. 1 when a task was made;
// 0 without a manager or without waiting texts.
int32_t QueueGenTextTask(vitrel::Framework* framework, const SmartResourceManagerPtr& manager, int64_t ownerId,
                         const std::shared_ptr<SmartTextNotifier>& notifier);

}  // namespace smartmap
