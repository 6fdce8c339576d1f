/*
 * Keeps one atomic pointer to the host's table and answers the typed accessors through a shared
 * lookup. Install stores with release and readers load with acquire, so entries filled before
 * Install are visible to a thread that sees the pointer.
 */
#include "qtk/host_hooks.h"

#include <atomic>

namespace qtk {

namespace {

// The installed table (not owned). Written during initialisation, read from
// any thread afterwards.
std::atomic<HostHooks*> g_host_hooks_table{nullptr};

void* HostHooksEntry(size_t index) {
  // Loaded once, so the null test and the read use the same table even if Install swaps it in
  // between.
  HostHooks* table = g_host_hooks_table.load(std::memory_order_acquire);
  return table != nullptr ? table->entries[index] : nullptr;
}

}  // namespace

void HostHooks::Install(HostHooks* table) { g_host_hooks_table.store(table, std::memory_order_release); }

HostHooks* HostHooks::Installed() { return g_host_hooks_table.load(std::memory_order_acquire); }

IHostLogger* HostHooks::GetLogger() { return static_cast<IHostLogger*>(HostHooksEntry(kHostHookLogger)); }

IHostReporter* HostHooks::GetReporter() { return static_cast<IHostReporter*>(HostHooksEntry(kHostHookReporter)); }

void* HostHooks::GetServiceHook() { return HostHooksEntry(kHostHookService); }

void* HostHooks::GetFileHook() { return HostHooksEntry(kHostHookFile); }

IHostPackReader* HostHooks::GetPackReader() {
  return static_cast<IHostPackReader*>(HostHooksEntry(kHostHookPackReader));
}

IHostLogSink* HostHooks::GetLogSink() { return static_cast<IHostLogSink*>(HostHooksEntry(kHostHookLogSink)); }

}  // namespace qtk
