#include "map_modules/base_api/state_machine_controller.h"

namespace veld {

namespace {

struct SmcStateId {
  int32_t type;
  int32_t stateId;
};

// View-state type to boolean engine state.
constexpr SmcStateId kSmcStateIds[] = {
    {5, 243},
    {7, 244},
    {8, 245},
    {9, 246},
    {10, 247},
    {11, 248},
    {20, 26},
    {21, 25},
    {22, 23},
    {23, 13},
    {27, 17},
    {28, 21},
    {31, 290},
    {32, 291},
    {38, 22},
    {39, 249},
    {40, 250},
    {41, 7},
    {42, 24},
    {46, 37},
    {47, 252},
    {52, 29},
    {53, 15},
    {56, 14},
    {59, 253},
    {60, 292},
    {61, 34},
    {63, 49},
    {66, 32},
    {67, 269},
    {68, 273},
    {70, 302},
    {71, 303},
    {81, 279},
    {82, 285},
    {100, 255},
    {103, 30},
    {105, 18},
    {106, 19},
    {107, 270},
    {108, 254},
    {109, 274},
    {1001, 33},
    {1002, 256},
    {1003, 257},
    {1005, 16},
    {1006, 50},
    {1010, 220},
    {1011, 278},
    {1013, 276},
    {1015, 198},
    {1016, 199},
    {1017, 200},
    {1018, 329},
    {1019, 316},
    {1021, 217},
    {1022, 35},
    {1023, 272},
    {1024, 215},
};

struct SmcSwitch {
  int32_t type;
  bool start;
};

// Types with a stored switch only, and the value each starts with.
constexpr SmcSwitch kSmcSwitches[] = {
    {1, false},    {2, true},     {3, false},    {4, false},    {6, true},     {12, false},  {19, false},
    {24, true},    {25, true},    {26, true},    {35, true},    {43, false},   {45, false},  {48, false},
    {49, false},   {54, true},    {55, false},   {57, true},    {58, false},   {62, true},   {69, false},
    {72, true},    {1004, false}, {1007, false}, {1008, false}, {1014, true},  {1020, true},
};

}  // namespace

CStateMachineController::CStateMachineController() {
  fillStateIdTable();
  fillUnbackedTypes();
}

void CStateMachineController::fillStateIdTable() {
  for (const SmcStateId& entry : kSmcStateIds) m_stateIds[entry.type] = entry.stateId;
}

void CStateMachineController::fillUnbackedTypes() {
  qtk::AutoLock lock(&m_switchMutex);
  for (const SmcSwitch& entry : kSmcSwitches) m_switches[entry.type] = entry.start;
}

int32_t CStateMachineController::GetStateMapping(int32_t id, int32_t table) const {
  if (table != 0) return -1;
  auto found = m_stateIds.find(id);
  return found == m_stateIds.end() ? -1 : found->second;
}

bool CStateMachineController::SetStateSwitch(int32_t id, bool on) {
  qtk::AutoLock lock(&m_switchMutex);
  auto found = m_switches.find(id);
  if (found == m_switches.end()) return false;
  found->second = on;
  return true;
}

bool CStateMachineController::GetStateSwitch(int32_t id, int32_t* out) const {
  qtk::AutoLock lock(&m_switchMutex);
  auto found = m_switches.find(id);
  if (found == m_switches.end()) return false;
  if (out != nullptr) *out = found->second ? 1 : 0;
  return true;
}

}  // namespace veld
