// The record the host hands over when it initialises the engine, and the
// process-wide copy of the first one: what the engine application, its
// controller hub, the application service object and the modules share.
#pragma once

#include <stdint.h>

#include <string>

// What the host hands over when it initialises the engine. The first
// initialisation keeps a process-wide copy (EngineInitParamsCopy) that the
// application service object and the modules read.
struct EngineInitParams {
  // Eight texts of the host; the first is the application's root path.
  // The last two are kept for the modules; none reads them yet.
  std::string text1;
  std::string text2;
  std::string text3;
  std::string text4;
  std::string text5;
  std::string text6;
  std::string text7;
  std::string text8;
  // A setting passed on as the first byte of the engine environment.
  int32_t setting = 0;
  // The hub exists only for modes 0 and 1 (the host passes 1).
  int32_t mode = 0;
  // 1 to 21 pick a language of OrvoLanguageCode; anything else "zh-Hans".
  int32_t languageIndex = 0;
  double latitude = 0.0;
  double longitude = 0.0;
};

// The process-wide copy of the first initialisation record; null before the
// first OrvoEngineApp::init.
const EngineInitParams* EngineInitParamsCopy();
// Keeps a copy of the record for the life of the process (readers hold on
// to it) unless one is kept already.
void KeepEngineInitParams(const EngineInitParams& params);

// Language code of a language index ("zh-Hans" outside 1..21).
const char* OrvoLanguageCode(int32_t index);
