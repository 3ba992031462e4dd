#pragma once
// Trace output for a developer watching the program: standard error stands in for the
// debugger's output window.

#include <string_view>

void OutputDebugStringA(std::string_view text);
