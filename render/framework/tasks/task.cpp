/*
 * Sets a task's fixed words and default name at construction, and answers the queues' match
 * questions.
 */
#include "render/framework/tasks/task.h"

#include <stdio.h>

#include "qtk/clock.h"

namespace zrc {

namespace {
constexpr size_t kTaskDefaultNameLength = 32;
}  // namespace

Task::Task(uint32_t category, int32_t priority, uint32_t type)
    : m_createTime(qtk::MonotonicMicros()), m_category(category), m_priority(priority), m_type(type) {
  char name[kTaskDefaultNameLength];
  // The longest text fits exactly: 8 characters of "default-", 11 for -2147483648, a dash and 11
  // more make 31, plus the terminating zero.
  snprintf(name, sizeof name, "default-%d-%d", static_cast<int32_t>(category), priority);
  m_name = name;
}

Task::~Task() = default;

void Task::SetName(const char* name) {
  if (name != nullptr) m_name = name;
}

bool Task::Matches(TaskTypeUnion types, int64_t ownerId) const {
  return UnionSelects(types, m_type) && (ownerId < 1 || ownerId == GetOwnerGuid());
}

void Task::MarkRunning(int32_t workerIndex) {
  // The index goes first, so a thread that sees WasRun true also reads the right index.
  m_workerIndex.store(workerIndex, std::memory_order_release);
  m_ran.store(true, std::memory_order_release);
}

AsyncTask::AsyncTask(void* userData, uint32_t category, int32_t priority, uint32_t type)
    : Task(category, priority, type), m_userData(userData) {}

AsyncTask::~AsyncTask() = default;

}  // namespace zrc
