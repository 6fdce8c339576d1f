// Stand-in for the Android alarm device that reports elapsed real time.
// Linux has no such device: by default the path names "/dev/alarm", which
// does not exist here, so callers fall back to CLOCK_BOOTTIME. Tests point the
// path at another file to exercise the branch where the device opens but its
// time request fails.
#pragma once

namespace platform {

// Path that the monotonic clock opens as the alarm device.
const char* AlarmDevicePath();

// Replaces the device path (nullptr restores "/dev/alarm"). Must be called
// before the first clock reading of the process to have an effect there.
void SetAlarmDevicePath(const char* path);

}  // namespace platform
