#pragma once
// Where per-user configuration lives, by the one rule every part of the program
// follows: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config when HOME
// is one. Header-only and free of Qt, so that tests which lay out a home can name the
// same place without the layer.

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace platform {

// Empty when neither variable gives an absolute base.
inline std::filesystem::path ConfigFolder()
{
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME");
        configHome != nullptr && std::filesystem::path(configHome).is_absolute())
        return configHome;
    if (const char* home = std::getenv("HOME"); home != nullptr && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home) / ".config";
    return {};
}

// The folder a vendor's programs keep their settings in; empty without a base or a name.
inline std::filesystem::path VendorConfigFolder(std::string_view vendor)
{
    const auto base = ConfigFolder();
    return base.empty() || vendor.empty() ? std::filesystem::path() : base / vendor;
}

}  // namespace platform
