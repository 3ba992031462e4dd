#pragma once
// The halvex-sim program's arguments.

#include "sim/sim_options.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SCommandLine
{
    SimOptions options;
    bool showHelp = false;
};

// Arguments after the program name; nullopt with a reason when they make no sense.
std::optional<SCommandLine> ParseCommandLine(const std::vector<std::string>& arguments, std::string* error);

// A comma list of rates, or one of: either (9600 and 38400), any, none.
bool ParseSpeedList(std::string_view text, SimOptions& options);

// The folder the terminal reads by default: the one its ports variable names, else the
// ports folder in its configuration folder. nullopt when there is no home either.
std::optional<std::filesystem::path> DefaultPortsFolder();

std::string HelpText();
