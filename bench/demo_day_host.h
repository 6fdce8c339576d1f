// The host of a benchmark that draws demo maps: the process's demo host
// (the loopback network, the day configuration in the maps' data directory
// and the engine application, made once per process and living with it).
#pragma once

#include "demo/host/business/tests/demo_process_host.h"

namespace benchdemo {

using DayHost = demo_process_host::ProcessHost;

// The process's host, in a temporary folder named `folder` (the first
// call's); ok is false when a step failed.
inline DayHost& DayHostOnce(const char* folder) { return demo_process_host::SharedHost(folder); }

}  // namespace benchdemo
