#include "platform/com_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// What the application named at start-up; nothing until then.
std::string g_portsVariable;
fs::path g_defaultPortsFolder;

// Kernel device families at fixed COM numbers, each with room for 32 devices.
struct DetectedFamily {
    const char* prefix;
    int firstPort;
    bool needsUart;  // ttyS nodes exist for every possible UART; sysfs tells which are real
};
constexpr DetectedFamily kDetectedFamilies[] = {
    {"ttyS", 1, true},
    {"ttyUSB", 33, false},
    {"ttyACM", 65, false},
};
constexpr int kDevicesPerFamily = 32;

// stat, not lstat: a link counts by what it leads to, and a dangling one by nothing.
bool IsCharacterDevice(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

bool UartExists(const fs::path& sysRoot, const std::string& name)
{
    std::ifstream typeFile(sysRoot / "class" / "tty" / name / "type");
    int type = 0;
    return static_cast<bool>(typeFile >> type) && type != 0;
}

void DetectDevices(const ComNameSource& source, std::map<int, fs::path>& devices)
{
    for (const auto& family : kDetectedFamilies) {
        for (int k = 0; k < kDevicesPerFamily; ++k) {
            const std::string name = family.prefix + std::to_string(k);
            const fs::path node = source.devRoot / name;
            if (!IsCharacterDevice(node))
                continue;
            if (family.needsUart && !UartExists(source.sysRoot, name))
                continue;
            devices[family.firstPort + k] = node;
        }
    }
}

// Entries are taken in name order, so that of two names for one number (COM5, com05)
// the same one wins every time.
void ReadPortsFolder(const fs::path& folder, std::map<int, fs::path>& devices)
{
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());

    std::map<int, fs::path> named;
    for (const auto& entry : entries) {
        const int port = ComNumber(entry.filename().string());
        if (port == 0 || named.count(port) != 0)
            continue;
        if (!fs::is_symlink(fs::symlink_status(entry, error)) || !IsCharacterDevice(entry))
            continue;
        const fs::path device = fs::canonical(entry, error);
        if (!error)
            named[port] = device;
    }
    for (auto& [port, device] : named)
        devices[port] = std::move(device);
}

}  // namespace

void SetProgramPorts(std::string portsVariable, std::filesystem::path defaultFolder)
{
    g_portsVariable = std::move(portsVariable);
    g_defaultPortsFolder = std::move(defaultFolder);
}

ComNameSource SystemComNameSource()
{
    ComNameSource source;
    const char* folder = g_portsVariable.empty() ? nullptr : std::getenv(g_portsVariable.c_str());
    if (folder != nullptr && folder[0] != '\0') {
        source.portsFolder = folder;
        source.detectDevices = false;
    } else {
        source.portsFolder = g_defaultPortsFolder;
    }
    return source;
}

std::map<int, fs::path> FindComDevices(const ComNameSource& source)
{
    std::map<int, fs::path> devices;
    if (source.detectDevices)
        DetectDevices(source, devices);
    if (!source.portsFolder.empty())
        ReadPortsFolder(source.portsFolder, devices);
    return devices;
}

std::vector<std::string> ListComNames(const ComNameSource& source)
{
    std::vector<std::string> names;
    for (const auto& [port, device] : FindComDevices(source))
        names.push_back("COM" + std::to_string(port));
    return names;
}

fs::path ComDevicePath(const ComNameSource& source, int port)
{
    const auto devices = FindComDevices(source);
    const auto it = devices.find(port);
    return it == devices.end() ? fs::path() : it->second;
}

int ComNumber(const std::string& name)
{
    constexpr std::size_t kPrefix = 3;
    if (name.size() <= kPrefix)
        return 0;
    for (std::size_t i = 0; i < kPrefix; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return 0;
    const char* first = name.data() + kPrefix;
    const char* last = name.data() + name.size();
    if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    int port = 0;
    const auto [end, error] = std::from_chars(first, last, port);
    return error == std::errc() && end == last && port >= 1 ? port : 0;
}

}  // namespace platform
