#include "platform/system/private_folders.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

bool MakePrivateFolders(const std::filesystem::path& folder)
{
    constexpr mode_t kFolderMode = 0700;
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), kFolderMode) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

}  // namespace platform
