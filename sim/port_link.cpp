#include "sim/port_link.h"

#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

CPortLink::CPortLink(fs::path folder, int comNumber)
    : m_folder(std::move(folder)),
      m_name("COM" + std::to_string(comNumber))
{
    m_path = m_folder / m_name;
}

bool CPortLink::Publish(const std::string& devicePath, std::string* error) const
{
    const auto fail = [&](const std::string& what, const std::error_code& code) {
        if (error)
            *error = what + ": " + code.message();
        return false;
    };
    std::error_code code;
    fs::create_directories(m_folder, code);
    if (code)
        return fail("cannot create the ports folder " + m_folder.string(), code);
    const fs::file_status existing = fs::symlink_status(m_path, code);
    if (fs::exists(existing) && !fs::is_symlink(existing))
    {
        if (error)
            *error = m_path.string() + " exists and is not a symbolic link; not replacing it";
        return false;
    }
    // Built beside the final name and renamed over it, so a terminal scanning the folder
    // never finds the name missing or half made.
    const fs::path staging = m_folder / ("." + m_name + "." + std::to_string(::getpid()) + ".new");
    fs::remove(staging, code);
    fs::create_symlink(devicePath, staging, code);
    if (code)
        return fail("cannot create " + staging.string(), code);
    fs::rename(staging, m_path, code);
    if (code)
    {
        const std::error_code renameError = code;
        fs::remove(staging, code);
        return fail("cannot publish " + m_path.string(), renameError);
    }
    return true;
}

void CPortLink::Remove(const std::string& devicePath) const
{
    std::error_code code;
    const fs::path target = fs::read_symlink(m_path, code);
    if (!code && target == fs::path(devicePath))
        fs::remove(m_path, code);
}
