// The behaviour log and the formatting helpers of the behaviour records.
//
// Orvo_Behavior_Log writes one line (module "mapcore", tag "maps"):
//   MAP BEHAVIOR: <text> [fun: <function>] [line: <line>] [frame: <frame>]
// with the render loop's current frame number. It keeps no state.
#pragma once

#include <stdint.h>

#include <string>

// The format is cut to kBehaviorFormatMax characters (an unfinished
// conversion at the cut goes too); a text longer than kBehaviorTextMax
// characters is not logged.
inline constexpr size_t kBehaviorFormatMax = 1023;
inline constexpr size_t kBehaviorTextMax = 8191;

void Orvo_Behavior_Log(const char* function, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The current frame number of the render loop. The map view installs it;
// without one the frame is logged as 0.
using BehaviorFrameSource = int64_t (*)();
void SetBehaviorFrameSource(BehaviorFrameSource source);

// The metric code of a behaviour record: an empty code becomes the default
// "QXT100000"; any other text stays.
void DefaultMetricCode(std::string& code);

// The value printed with "%.1f", cut after its sixth character.
std::string FormatOneDecimal(float value);
