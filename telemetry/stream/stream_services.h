// The services every stream class uses, one slot each per process, set by
// the recorder's init operations before it starts (and by tests): the log
// interface, the network service and the cloud-configuration service; and
// the recorder's logging convention.
#pragma once

#include <stdint.h>

#include <functional>

namespace rlq {
class IRlqLog;
}
namespace orvo_app {
class INetworkService;
class ICloudConfigService;
}  // namespace orvo_app

namespace orvo_stream {

// Wall-clock microseconds; the stream classes take one so that tests can
// inject theirs.
using StreamClock = std::function<uint64_t()>;
uint64_t streamWallClockMicros();

void setStreamRlqLog(rlq::IRlqLog* log);
rlq::IRlqLog* streamRlqLog();
void setStreamNetService(orvo_app::INetworkService* service);
orvo_app::INetworkService* streamNetService();
void setStreamCloudService(orvo_app::ICloudConfigService* service);
orvo_app::ICloudConfigService* streamCloudService();

// One line through the installed log interface (nothing without one), group
// 0x80002711, group name "orvostream" and `subtag`; a severe line (level 64)
// also goes to the host's log sink at its error level with module and tag
// "orvostream".
void streamLogTagged(int level, const char* subtag, const char* signature, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace orvo_stream

// The recorder's log call at the call site.
#define ORVO_STREAM_LOG(level, ...) \
  ::orvo_stream::streamLogTagged((level), ::orvo_stream::kStreamLogName, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define ORVO_STREAM_LOG_TAG(level, tag, ...) \
  ::orvo_stream::streamLogTagged((level), (tag), __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
