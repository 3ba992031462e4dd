#pragma once
// Folders the program keeps its own files in: settings, COM numbers.

#include <filesystem>

namespace platform {

// Makes each missing folder of `folder` private to the user; existing ones are left as
// they are.
bool MakePrivateFolders(const std::filesystem::path& folder);

}  // namespace platform
