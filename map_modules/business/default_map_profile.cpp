#include "map_modules/business/default_map_profile.h"

#include <stddef.h>

#include "map_modules/base_api/i_map_inner_env.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "qtk/clock.h"
#include "render/base/parameter_table.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {

namespace {

// Tagged value kinds of the profile.
constexpr uint32_t kDmpKindInt64 = 7;
constexpr uint32_t kDmpKindUint64 = 8;
constexpr uint32_t kDmpKindBytes = 13;
constexpr uint32_t kDmpKindString = 14;
constexpr uint32_t kDmpKindVec3d = 20;
constexpr uint32_t kDmpKindVec4f = 22;
constexpr uint32_t kDmpKindRecti = 24;

// World units per metre: 2^28 over the equator's length.
constexpr double kDmpWorldUnitsPerMetre = 268435456.0 / 40075016.686;

constexpr int32_t kDmpTrueBools[] = {
    2,   3,   4,   6,   7,   9,   13,  14,  15,  17,  18,  19,  20,  21,  23,  24,  25,  26,  27,
    28,  31,  32,  34,  36,  37,  39,  45,  51,  64,  65,  71,  74,  75,  76,  81,  82,  88,  92,
    93,  111, 179, 189, 194, 196, 207, 214, 217, 220, 221, 234, 240, 245, 253, 254, 262, 266, 269,
    272, 273, 275, 276, 278, 287, 289, 302, 306, 308, 311, 319, 321, 333, 338, 341, 347, 349};

constexpr int32_t kDmpFalseBools[] = {96,  209, 211, 212, 213, 222, 223, 224, 228, 250, 263,
                                      312, 313, 314, 315, 316, 323, 324, 325, 326, 339, 348};

struct DmpInt {
  int32_t id;
  int32_t value;
};

constexpr DmpInt kDmpInts[] = {
    {0, 1},   {2, 1},    {3, 500},  {5, 1},    {11, 16},   {13, 1},   {14, 1},   {16, 8},  {17, 4},
    {21, 2147483647},    {25, 1},   {26, 3},   {27, 0},    {28, 1},   {29, 4},   {34, 30}, {35, 400},
    {36, -1}, {37, 30},  {39, 3},   {43, 5000}, {47, 3},   {48, 9},   {54, 1},   {56, 0},  {57, 3},
    {58, 15}, {60, 0},   {62, 0},   {64, 16},  {65, -1},   {67, 4095}, {69, 1},  {70, 3},  {71, 20},
    {72, 16}, {73, 0},   {78, 50},  {81, 2},   {99, 3},    {100, 20}, {106, -1}, {108, 0}};

struct DmpFloat {
  int32_t id;
  float value;
};

constexpr DmpFloat kDmpFloats[] = {
    {0, 2.0f},    {2, 1.0f},    {3, 1.0f},    {4, 0.067f},  {5, 1.0f},    {6, 1.0f},    {7, 0.5f},
    {8, 0.2f},    {9, 0.8f},    {10, 1.0f},   {11, 1.0f},   {12, 1.0f},   {13, 0.5f},   {17, 0.125f},
    {19, 19.0f},  {20, 0.15f},  {21, 0.15f},  {22, 15.0f},  {23, 1.0f},   {24, 1.0f},   {25, 1.0f},
    {28, 1.0f},   {29, 1.0f},   {30, 15.0f},  {31, 1.0f},   {32, 0.5f},   {33, 1.02f},  {34, 1.0f},
    {35, 0.8f},   {36, 1.0f},   {37, 80.0f},  {38, 48.0f},  {39, 1.0f},   {40, 60.0f},  {41, 0.0f},
    {44, 0.9f},   {45, 0.9f},   {48, 1.0f},   {49, 1.0f},   {50, 1.0f},   {51, 900.0f}, {52, 1.5f},
    {57, 3.0f},   {58, 1.0f},   {59, 1.0f},   {60, 1.0f},   {65, 1.0f},   {66, 15.0f},  {67, 0.8f},
    {68, 1.0f},   {69, 1.0f},   {71, 1.0f},   {75, 1.0f},   {76, 1.0f},   {82, 0.45f},  {83, 0.134f},
    {84, 1.34f},  {85, 66.5f},  {86, 1.0f},   {87, 1.0f},   {88, 1.0f},   {89, 300.0f}, {92, 0.1f},
    {94, 1000.0f}, {95, 0.5f},  {96, 1.0f},   {97, 1.0f},   {98, 1.0f},   {99, 15.0f},  {100, 1.0f},
    {101, 1.0f},  {102, 1.0f},  {103, 1.0f}};

vitrel::Value DmpBytes(const void* bytes, uint32_t size, uint32_t kind) {
  vitrel::Value value;
  value.SetBytes(bytes, size, kind);
  return value;
}

vitrel::Value DmpEmptyString() {
  vitrel::Value value;
  value.SetBytes(nullptr, 0, kDmpKindString);
  return value;
}

}  // namespace

void ApplyDefaultMapProfile(vitrel::StateMachine* states, const MapViewInitParam* initParam, IMapInnerEnv* env) {
  if (states == nullptr || initParam == nullptr) return;
  vitrel::ParameterTable table(states);

  // Booleans.
  for (int32_t id : kDmpTrueBools) table.DefineBool(id, true);
  for (int32_t id : kDmpFalseBools) table.DefineBool(id, false);
  table.DefineBool(42, initParam->supportIrregularShape);
  table.DefineBool(247, initParam->mainView);
  table.DefineBool(248, initParam->reportInitTime);
  table.DefineBool(vitrel::kBoolStateMainMap, initParam->laterFlag1);
  table.DefineBool(259, initParam->laterFlag2);
  table.DefineBool(8, initParam->laterFlag3);

  // Integers.
  for (const DmpInt& entry : kDmpInts) table.DefineInt(entry.id, entry.value);

  // Floats.
  for (const DmpFloat& entry : kDmpFloats) table.DefineFloat(entry.id, entry.value);
  table.DefineFloat(vitrel::kFloatStateCacheFactor, initParam->cachecount);
  table.DefineFloat(42, static_cast<float>(48.0 * kDmpWorldUnitsPerMetre));
  table.DefineFloat(43, static_cast<float>(108.0 * kDmpWorldUnitsPerMetre));

  // Tagged values, in the order 16, 17, 29, 31, 23, 38 to 45.
  const int64_t zero64 = 0;
  const uint64_t zeroU64 = 0;
  const double zeros3d[3] = {0.0, 0.0, 0.0};
  const float colour[4] = {0.47f, 0.48f, 0.52f, 0.6f};
  const int32_t block23[5] = {0, 0, 289, 441, 169};
  const int32_t rect[4] = {0, 0, 0, 0};
  const int64_t now = qtk::WallClockMillis();
  table.DefineValue(vitrel::kValueStateTransitionStart, DmpBytes(&zero64, sizeof zero64, kDmpKindInt64));
  table.DefineValue(vitrel::kValueStateBackgroundColor, DmpBytes(colour, sizeof colour, kDmpKindVec4f));
  table.DefineValue(29, DmpBytes(zeros3d, sizeof zeros3d, kDmpKindVec3d));
  table.DefineValue(vitrel::kValueStateSpmPageId, DmpEmptyString());
  table.DefineValue(vitrel::kValueStateGrid, DmpBytes(block23, sizeof block23, kDmpKindBytes));
  table.DefineValue(38, DmpBytes(zeros3d, sizeof zeros3d, kDmpKindVec3d));
  for (int32_t id = 39; id <= 42; ++id) table.DefineValue(id, DmpEmptyString());
  table.DefineValue(43, DmpBytes(&zeroU64, sizeof zeroU64, kDmpKindUint64));
  table.DefineValue(44, DmpBytes(&now, sizeof now, kDmpKindInt64));
  table.DefineValue(vitrel::kValueStateFreeViewport, DmpBytes(rect, sizeof rect, kDmpKindRecti));

  if (env != nullptr) env->setMapProfileName(kDefaultMapProfileName);
}

}  // namespace veld
