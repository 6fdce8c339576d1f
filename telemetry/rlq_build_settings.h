// Build settings of the log service (telemetry/CMakeLists.txt):
//  - RLQ_MAIN_PACKAGE, RLQ_SISTER_PACKAGE: the process names in which the
//    debug and QA settings are read (the host app and its sister app);
//  - RLQ_DEVELOPER_FILES: developer files and upload copies exist (on in
//    the sanitizer and Debug builds and with ENGINE_RLQ_DEVELOPER_FILES,
//    off in release builds).
#pragma once

#ifndef RLQ_MAIN_PACKAGE
#define RLQ_MAIN_PACKAGE "com.orvo.maps.app"
#endif
#ifndef RLQ_SISTER_PACKAGE
#define RLQ_SISTER_PACKAGE "com.orvo.maps.companion"
#endif
#ifndef RLQ_DEVELOPER_FILES
#define RLQ_DEVELOPER_FILES 0
#endif

namespace rlq {

inline constexpr char kMainPackageName[] = RLQ_MAIN_PACKAGE;
inline constexpr char kSisterPackageName[] = RLQ_SISTER_PACKAGE;
inline constexpr bool kDeveloperFilesEnabled = RLQ_DEVELOPER_FILES != 0;

}  // namespace rlq
