/*
 * Builds the waiting label texts of a scene in one pool task and then has the view show them.
 * QueueGenTextTask() moves the waiting list into the task, which holds its own references, and
 * RunTask() later builds the entries, tells the notifier and asks for a frame. The resource
 * manager and the notifier are kept by the task, so both outlive the queueing call.
 */
#include "smartmap/smart_gen_text_task.h"

#include <stdio.h>

#include <utility>

#include "map_base/core/param/core_frame_requests.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "smartmap/smart_log.h"

namespace smartmap {

SmartMapGenTextTask::SmartMapGenTextTask(vitrel::Framework* framework, const SmartResourceManagerPtr& manager,
                                         std::shared_ptr<SmartTextNotifier> notifier)
    : MapDataLoadTaskBase(framework, kGenTextSourceType, kGenTextCategory, kGenTextPriority, kGenTextType),
      m_resourceManager(manager),
      m_notifier(std::move(notifier)) {
  SetKind(kGenTextKind);
  char name[kGenTextNameChars + 1];
  // With source type -1 and priority 4096 the name is "SmartMapGenText--1-4096"; the buffer has
  // one byte more than kGenTextNameChars for the terminator.
  snprintf(name, sizeof name, "SmartMapGenText-%d-%d", kGenTextSourceType, kGenTextPriority);
  SetName(name);
}

void SmartMapGenTextTask::AddEntry(const vitrel::SmartPtr<SmartTextResource>& entry) {
  if (entry) m_entries.push_back(entry);
}

void SmartMapGenTextTask::RunTask() {
  if (!m_resourceManager) return;
  int32_t unlaid = 0;
  for (const vitrel::SmartPtr<SmartTextResource>& entry : m_entries) {
    // A text that fails to build is counted and does not stop the ones after it.
    if (!entry->build()) ++unlaid;
  }
  m_unlaidTexts = unlaid;
  if (unlaid > 0)
    SMART_LOGI("[this=%p]%d of %zu texts have no glyph runs", static_cast<void*>(this), unlaid, m_entries.size());
  vitrel::Framework* view = framework();
  if (m_entries.empty() || view == nullptr) return;
  // The notifier goes before the render request, so the label refresh is under way when the frame
  // is asked for.
  if (m_notifier) m_notifier->OnTextsGenerated(view);
  CoreFrameRequests::RequireRender(view, kGenTextRenderReason);
}

int32_t QueueGenTextTask(vitrel::Framework* framework, const SmartResourceManagerPtr& manager, int64_t ownerId,
                         const std::shared_ptr<SmartTextNotifier>& notifier) {
  SmartTextResourceSet* texts = manager ? manager->textResources() : nullptr;
  if (texts == nullptr || texts->waiting().empty()) return 0;
  vitrel::SmartPtr<SmartMapGenTextTask> task = vitrel::MakeSmart<SmartMapGenTextTask>(framework, manager, notifier);
  uint32_t last = 0;
  for (const vitrel::SmartPtr<SmartTextResource>& entry : texts->waiting()) {
    // Entries in another state are left out of the task, though clearWaiting() drops them from the
    // list too. If none qualifies, `last` stays 0 and RunTask() finds nothing to build.
    if (!entry || !entry->isState(kTextStateBuilding)) continue;
    task->AddEntry(entry);
    last = entry->id();
  }
  char name[kGenTextNameChars + 1];
  snprintf(name, sizeof name, "GenText-%u", last);
  task->SetName(name);
  task->SetOwnerGuid(ownerId);
  // Cleared only after the loop, once the task has its references to the entries.
  texts->clearWaiting();
  zrc::AsyncTaskProxyTable* proxies = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  vitrel::SmartPtr<vitrel::Task> proxy = proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
  zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get());
  return 1;
}

}  // namespace smartmap
