/*
 * Turns printf-style calls into log lines, and wraps one message thread so that its identity and
 * shutdown are handled the same way whoever made it. The constructor's mode decides where the
 * thread comes from, and from then on ownership alone decides what the wrapper may do. Starting,
 * quitting and counting act only on an owned thread and leave a borrowed one untouched. The plain
 * handle serves every mode and stays null when creation fails, so callers have to check it.
 */
#include "map_modules/base_api/map_thread_message_proxy.h"

#include <stdio.h>
#include <stdlib.h>

#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"

namespace veld {

namespace {

// Shared by the log channel and the buffer in MapFatal, where a longer text is cut to 1023
// characters plus the terminator.
constexpr size_t kProxyLogLineBytes = 1024;
constexpr vitrel::LogChannel kMapChannel = {2, kMapLogModule, kProxyLogLineBytes};
// Level of error lines sent to the host's application log sink.
constexpr int kProxySinkErrorLevel = 4;

// Takes finished text and passes it through "%s", so a percent sign in it is not read as a format
// again. Logger and sink are checked separately; either may be absent.
void ProxyReportText(const char* tag, const char* function, int line, const char* text) {
  if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
    logger->Log(kMapLogError, 0, 2, kMapLogModule, tag, function, line, "%s", text);
  }
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kMapLogModule, tag, function, line, 0, kProxySinkErrorLevel, "%s", text);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Log lines

void MapLogPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kMapChannel, level, tag, function, line, format, args);
  va_end(args);
}

void MapLogReport(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVReport(kMapChannel, tag, function, line, format, args);
  va_end(args);
}

void MapFatal(const char* tag, const char* function, int line, const char* format, ...) {
  char text[kProxyLogLineBytes] = {};
  // With a null format the zeroed buffer stays an empty string, and the process still stops.
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  ProxyReportText(tag, function, line, text);
  fprintf(stderr, "map fatal [%s] %s:%d: %s\n", tag != nullptr ? tag : "", function != nullptr ? function : "", line,
          text);
  // abort() runs no destructors or exit handlers, so the text has to be written before it.
  abort();
}

// ---------------------------------------------------------------------------
// Holders

bool CancelHolder(const CancelableHolderPtr& holder) {
  if (holder == nullptr) return false;
  return holder->cancel();
}

// ---------------------------------------------------------------------------
// CMapMessageThread

CMapMessageThread::CMapMessageThread(const char* name, orvo_app::IMessageThreadFactory* factory, MessageThreadMode mode,
                                     void* hostThread, uint64_t hostThreadId)
    : m_mode(mode) {
  // No failure is thrown: without a factory, or when it returns null, the handle stays null and
  // the id 0.
  switch (mode) {
    case kThreadModeHost:
      if (factory != nullptr) {
        m_handle = factory->createMessageThread(name);
        if (m_handle != nullptr) m_threadId = m_handle->threadId();
      }
      break;
    case kThreadModeOwned:
      if (factory != nullptr) {
        m_ownedHandle = factory->createOwnedMessageThread(name, 5, this, hostThread, hostThreadId);
        m_handle = m_ownedHandle.get();
        if (m_handle != nullptr) m_threadId = m_handle->threadId();
      }
      break;
    case kThreadModeProxy:
      // The pointer must really be an IMessageThread, as the cast cannot check it; the id is taken
      // from the caller unverified.
      m_handle = static_cast<orvo_app::IMessageThread*>(hostThread);
      m_threadId = hostThreadId;
      break;
    default:
      break;
  }
  // Needed for the log line only; 0 stands for no factory.
  const uint64_t current = factory != nullptr ? factory->currentThreadId() : 0;
  MapLogPrint(kMapLogInfo, "lifecycle", __func__, __LINE__,
              "[this=%p]this=%p,threadName=%s,handle=%ld,id=%ld,curId=%ld opt:%p threadFactory:%p", this, this,
              name != nullptr ? name : "", static_cast<long>(reinterpret_cast<intptr_t>(m_handle)),
              static_cast<long>(m_threadId), static_cast<long>(current), hostThread, factory);
}

CMapMessageThread::~CMapMessageThread() {
  MapLogPrint(kMapLogInfo, "mutil", __func__, __LINE__, "[this=%p]this=%p, threadHander=%p, threadId=%ld", this, this,
              m_handle, static_cast<long>(m_threadId));
  // The observer is cleared before the owned thread is deleted, so it never dangles. With the
  // default factory's threads, the deletion quits and joins.
  m_handle = nullptr;
  m_ownedHandle.reset();
  m_threadId = 0;
}

void CMapMessageThread::start() {
  // owned() implies a non-null m_handle, because the constructor sets both from the same object.
  if (owned()) m_threadId = m_handle->threadId();
}

void CMapMessageThread::quit(bool wait) {
  if (!owned()) return;
  MapLogPrint(kMapLogInfo, "mutil", __func__, __LINE__, "[this=%p]begin this=%p, threadHander=%p, threadId=%ld", this,
              this, m_handle, static_cast<long>(m_threadId));
  m_handle->quit();
  // Must follow quit(): joining a thread that was not told to stop could block forever.
  if (wait) m_handle->finish();
  MapLogPrint(kMapLogInfo, "mutil", __func__, __LINE__, "[this=%p]end this=%p, threadHander=%p, threadId=%ld", this,
              this, m_handle, static_cast<long>(m_threadId));
}

uint64_t CMapMessageThread::pendingCount() {
  if (!owned()) return 0;
  uint64_t count = 0;
  // A failed query also gives 0, so 0 does not prove that the queue is empty.
  if (!m_handle->queuedCount(&count)) return 0;
  return count;
}

}  // namespace veld
