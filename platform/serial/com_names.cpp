#include "platform/serial/com_names.h"

#include "platform/serial/com_name.h"

#include "platform/serial/com_numbers.h"
#include "platform/serial/device_access.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// What the application named at start-up; nothing until then.
ProgramPorts g_program;
// The numbers given to USB ttys while the program runs.
const std::shared_ptr<ComNumbers> g_numbers = std::make_shared<ComNumbers>();

// Kernel device families, each numbered from its first port by the kernel's own number,
// with room for 32 devices.
struct DetectedFamily {
    const char* prefix;
    int firstPort;
    bool adapter;  // USB: numbered by what it is when it can be placed
};
constexpr DetectedFamily kDetectedFamilies[] = {
    {"ttyS", 1, false},
    {"ttyUSB", 33, true},
    {"ttyACM", 65, true},
};
constexpr int kDevicesPerFamily = 32;

// ttyS nodes exist for every possible UART; sysfs tells which are real.
bool UartExists(const fs::path& sysRoot, const std::string& name)
{
    std::ifstream typeFile(sysRoot / "class" / "tty" / name / "type");
    int type = 0;
    return static_cast<bool>(typeFile >> type) && type != 0;
}

// The kernel's number in `name` when it is the family's prefix and a decimal number as
// the kernel writes it.
std::optional<int> KernelNumber(const std::string& name, const DetectedFamily& family)
{
    const std::string_view prefix = family.prefix;
    const std::string_view digits = std::string_view(name).substr(std::min(name.size(), prefix.size()));
    if (name.compare(0, prefix.size(), prefix) != 0 || digits.empty() || (digits[0] == '0' && digits.size() > 1) ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int k = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
    return error == std::errc() ? std::optional<int>(k) : std::nullopt;
}

// Found without opening the device: opening a tty can have effects on the line.
ComDevice Describe(fs::path path)
{
    ComDevice device;
    device.accessible = ::access(path.c_str(), R_OK | W_OK) == 0;
    if (!device.accessible)
        device.group = GroupToJoin(path);
    device.path = std::move(path);
    return device;
}

struct Adapter {
    fs::path node;
    std::optional<UsbAdapter> usb;  // nothing when the layer cannot place the tty
};

ComDevice DescribeAdapter(Adapter& adapter)
{
    ComDevice device = Describe(adapter.node);
    if (adapter.usb) {
        device.manufacturer = std::move(adapter.usb->manufacturer);
        device.product = std::move(adapter.usb->product);
        device.serial = std::move(adapter.usb->serial);
    }
    return device;
}

// The tty while it stays plugged in: its kernel name and its folder below the USB
// device. A replug into the same socket under the same name gives the same key, which
// is harmless: the same adapter gets the same number. Another adapter in its place is
// told by its identity.
std::string TtyKey(const fs::path& sysRoot, const std::string& name)
{
    std::error_code error;
    const fs::path folder = fs::canonical(sysRoot / "class" / "tty" / name, error);
    return name + (error ? std::string() : " " + folder.string());
}

void DetectDevices(const ComNameSource& source, std::map<int, ComDevice>& devices, const std::set<int>& named)
{
    std::map<std::pair<int, int>, fs::path> nodes;  // by family, then kernel number
    std::error_code error;
    for (fs::directory_iterator it(source.devRoot, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        for (int family = 0; family < static_cast<int>(std::size(kDetectedFamilies)); ++family)
            if (const auto k = KernelNumber(name, kDetectedFamilies[family]))
                nodes[{family, *k}] = it->path();
    }

    // Without a numbers file (or its keeper) USB ttys keep the kernel-name rule.
    const bool numbered = !source.numbersFile.empty() && source.numbers != nullptr;
    std::vector<Adapter> adapters;
    std::vector<NumberedTty> ttys;
    for (const auto& [key, node] : nodes) {
        const auto& [family, k] = key;
        const DetectedFamily& detected = kDetectedFamilies[family];
        const std::string name = node.filename().string();
        if (!IsCharacterDevice(node))
            continue;
        const int kernelPort = k < kDevicesPerFamily ? detected.firstPort + k : 0;
        if (detected.adapter && numbered) {
            auto usb = ReadUsbAdapter(source.sysRoot, name);
            ttys.push_back({TtyKey(source.sysRoot, name), usb ? usb->identity : std::string(),
                            usb ? usb->place : std::string(), kernelPort});
            adapters.push_back({node, std::move(usb)});
            continue;
        }
        if (kernelPort == 0 || (!detected.adapter && !UartExists(source.sysRoot, name)))
            continue;
        devices.emplace(kernelPort, Describe(node));
    }
    if (!numbered)
        return;

    // A number in use now, by a UART or the ports folder, is never given to a USB tty.
    std::set<int> taken = named;
    for (const auto& [port, device] : devices)
        taken.insert(port);
    const std::vector<int> ports = source.numbers->Give(source.numbersFile, ttys, taken);
    for (std::size_t i = 0; i < adapters.size(); ++i)
        devices.emplace(ports[i], DescribeAdapter(adapters[i]));
}

// Entries are taken in name order, so that of two names for one number (COM5, com05)
// the same one wins every time.
std::map<int, fs::path> ReadPortsFolder(const fs::path& folder)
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
    return named;
}

}  // namespace

// stat, not lstat: a link counts by what it leads to, and a dangling one by nothing.
bool IsCharacterDevice(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

void SetProgramPorts(ProgramPorts ports)
{
    g_program = std::move(ports);
}

ComNameSource SystemComNameSource()
{
    ComNameSource source;
    source.sysRoot = g_program.sysRoot;
    source.devRoot = g_program.devRoot;
    const char* folder = g_program.variable.empty() ? nullptr : std::getenv(g_program.variable.c_str());
    if (folder != nullptr && folder[0] != '\0') {
        source.portsFolder = folder;
        source.detectDevices = false;
    } else {
        source.portsFolder = g_program.defaultFolder;
        source.numbersFile = g_program.numbersFile;
        source.numbers = g_numbers;
    }
    return source;
}

std::map<int, ComDevice> FindComDevices(const ComNameSource& source)
{
    const auto named = source.portsFolder.empty() ? std::map<int, fs::path>() : ReadPortsFolder(source.portsFolder);
    std::set<int> namedPorts;
    for (const auto& [port, device] : named)
        namedPorts.insert(port);
    std::map<int, ComDevice> devices;
    if (source.detectDevices)
        DetectDevices(source, devices, namedPorts);
    for (const auto& [port, device] : named)
        devices[port] = Describe(device);
    return devices;
}

fs::path ComDevicePath(const ComNameSource& source, int port)
{
    const auto devices = FindComDevices(source);
    const auto it = devices.find(port);
    return it == devices.end() ? fs::path() : it->second.path;
}

}  // namespace platform
