// Default map scale denominators per zoom level, and the zoom level of a
// scale denominator.
#pragma once

#include <stdint.h>

namespace maco {

// Scale of each zoom 0..22 (used when the engine's configurable per-zoom
// scale list has no value for the zoom).
constexpr int32_t kScaleOfLevel[23] = {7,     4600000, 2300000, 1150000, 570000, 280000, 140000, 70000,
                                       35000, 18000,   7300,    3600,    1800,   900,    450,    220,
                                       110,   57,      28,      14,      7,      3,      1};
// The answer for a zoom beyond the table.
constexpr int32_t kScaleOfLevelBeyondTable = 7;

// Level of a scale: the first step whose threshold the scale passes
// (the first step includes its threshold, the others need the scale above
// it). Note the step at 570,000 answers 3 like the one before it.
struct ScaleLevelStep {
  float threshold;
  float level;
};
constexpr ScaleLevelStep kLevelOfScaleSteps[22] = {
    {4600000.0f, 1.0f}, {2300000.0f, 2.0f}, {1150000.0f, 3.0f}, {570000.0f, 3.0f}, {280000.0f, 4.0f}, {140000.0f, 5.0f},
    {70000.0f, 6.0f},   {35000.0f, 7.0f},   {18000.0f, 8.0f},   {7300.0f, 9.0f},   {3600.0f, 10.0f},  {1800.0f, 11.0f},
    {900.0f, 12.0f},    {450.0f, 13.0f},    {220.0f, 14.0f},    {110.0f, 15.0f},   {57.0f, 16.0f},    {28.0f, 17.0f},
    {14.0f, 18.0f},     {7.0f, 19.0f},      {3.0f, 20.0f},      {1.0f, 21.0f}};
// The level of a scale of 1 or less, or not a number.
constexpr float kLevelOfTinyScale = 19.0f;

}  // namespace maco
