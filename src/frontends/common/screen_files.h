#pragma once

#include <string>

#include "platform/pc.h"

namespace cardioid {

// The screen state as JSON: mode, cursor, colours, beeps and the text cells.
std::string ScreenJson(const Pc& pc);
// Writes a file; a failure is the fatal file error.
void WriteScreenJson(const Pc& pc, const std::string& path);
// Writes what a person would see as a PNG.
void WriteScreenPng(const Pc& pc, const std::string& path);

}  // namespace cardioid
