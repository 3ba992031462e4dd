#include "platform/serial/com_names.h"

#include "platform/serial/com_name.h"

#include "platform/serial/com_numbers.h"
#include "platform/serial/device_access.h"
#include "platform/serial/tty_sysfs.h"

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
#include <tuple>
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

// Kernel device families numbered by the kernel's own number from their first port,
// with room for 32 devices each.
struct NumberedFamily {
    const char* prefix;
    int firstPort;
    bool adapter;  // USB: numbered by what it is when it can be placed
};
constexpr NumberedFamily kNumberedFamilies[] = {
    {"ttyS", 1, false},
    {"ttyUSB", 33, true},
    {"ttyACM", 65, true},
};
constexpr int kDevicesPerFamily = 32;

// The kernel's number in `name` when it is the prefix and a decimal number as the
// kernel writes it.
std::optional<int> KernelNumber(const std::string& name, std::string_view prefix)
{
    const std::string_view digits = std::string_view(name).substr(std::min(name.size(), prefix.size()));
    if (name.compare(0, prefix.size(), prefix) != 0 || digits.empty() || (digits[0] == '0' && digits.size() > 1) ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int k = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
    return error == std::errc() ? std::optional<int>(k) : std::nullopt;
}

// A kernel name in the order the kernel numbers it: "ttyAMA2" before "ttyAMA10".
struct NameOrder {
    std::string family;
    long long k = -1;  // none
    std::string name;
    auto operator<=>(const NameOrder&) const = default;
};
NameOrder OrderOf(const std::string& name)
{
    const std::size_t digits = name.find_last_not_of("0123456789") + 1;
    NameOrder order {name.substr(0, digits), -1, name};
    if (digits < name.size() && name.size() - digits < 10)
        order.k = std::stoll(name.substr(digits));
    return order;
}

ComDevice::Kind KindOf(const TtyFacts& facts)
{
    if (facts.usb)
        return ComDevice::Kind::UsbAdapter;
    if (!facts.bluetooth.empty())
        return ComDevice::Kind::Bluetooth;
    if (facts.subsystem.empty())
        return ComDevice::Kind::Unknown;
    if (facts.subsystem == "pci")
        return ComDevice::Kind::PciCard;
    if (facts.subsystem == "pnp")
        return ComDevice::Kind::BuiltIn;
    return ComDevice::Kind::Board;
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

// What stands behind a detected tty, from what sysfs said of it.
ComDevice Describe(fs::path path, const std::string& name, const TtyFacts& facts)
{
    ComDevice device = Describe(std::move(path));
    device.tty = name;
    device.kind = KindOf(facts);
    device.identity = facts.Identity();
    if (facts.usb) {
        device.manufacturer = facts.usb->manufacturer;
        device.product = facts.usb->product;
        device.serial = facts.usb->serial;
    } else if (!facts.bluetooth.empty()) {
        device.address = facts.bluetoothShown;
    } else {
        device.driver = facts.driver;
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

// Every tty that may be a serial port: the nodes of the numbered families, as the
// kernel makes them even before sysfs tells more, and every tty sysfs lists. In the
// order adapters are numbered in: ttyS, ttyUSB, ttyACM, then the rest, each by its
// kernel number.
std::vector<std::string> TtyNames(const ComNameSource& source)
{
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(source.devRoot, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        for (const NumberedFamily& family : kNumberedFamilies)
            if (KernelNumber(name, family.prefix))
                names.insert(name);
    }
    for (fs::directory_iterator it(source.sysRoot / "class" / "tty", error), end; !error && it != end;
         it.increment(error))
        names.insert(it->path().filename().string());
    const auto familyOf = [](const std::string& name) {
        const auto it = std::find_if(std::begin(kNumberedFamilies), std::end(kNumberedFamilies),
                                     [&](const NumberedFamily& family) { return KernelNumber(name, family.prefix); });
        return std::distance(std::begin(kNumberedFamilies), it);
    };
    std::vector<std::string> ordered(names.begin(), names.end());
    std::sort(ordered.begin(), ordered.end(), [&](const std::string& a, const std::string& b) {
        return std::pair(familyOf(a), OrderOf(a)) < std::pair(familyOf(b), OrderOf(b));
    });
    return ordered;
}

struct Detected {
    fs::path node;
    std::string name;
    TtyFacts facts;
};

// The built-in ttyS<k> is COM<k+1>; a board's own ports and those sysfs tells no more
// of follow the highest of those, in kernel-name order; adapters (USB of any driver,
// bound Bluetooth ports) are numbered by what they are, in the numbers file.
void DetectDevices(const ComNameSource& source, std::map<int, ComDevice>& devices, const std::set<int>& named,
                   bool mayWrite)
{
    // Without a numbers file (or its keeper) USB ttys keep the kernel-name rule.
    const bool numbered = !source.numbersFile.empty() && source.numbers != nullptr;
    std::vector<Detected> adapters;
    std::vector<NumberedTty> ttys;
    std::vector<Detected> board;
    int highestBuiltIn = 0;
    for (const std::string& name : TtyNames(source)) {
        fs::path node = source.devRoot / name;
        if (!IsCharacterDevice(node))
            continue;
        const NumberedFamily* family = nullptr;
        std::optional<int> k;
        for (const NumberedFamily& candidate : kNumberedFamilies)
            if ((k = KernelNumber(name, candidate.prefix))) {
                family = &candidate;
                break;
            }
        TtyFacts facts = ReadTty(source.sysRoot, name);
        const int kernelPort = family != nullptr && *k < kDevicesPerFamily ? family->firstPort + *k : 0;
        // ttyS nodes exist for every possible UART; the serial core tells which answer.
        if (family != nullptr && !family->adapter && !facts.usb) {
            if (kernelPort != 0 && facts.uartType > 0) {
                devices.emplace(kernelPort, Describe(std::move(node), name, facts));
                highestBuiltIn = std::max(highestBuiltIn, kernelPort);
            }
            continue;
        }
        const bool usbFamily = family != nullptr && family->adapter;
        // No virtual console, pseudo-terminal or gadget: nothing stands behind them.
        if (!usbFamily && ((!facts.device && facts.bluetooth.empty()) || facts.uartType == 0))
            continue;
        const bool adapter = usbFamily || facts.usb || !facts.bluetooth.empty();
        if (adapter && numbered) {
            ttys.push_back({TtyKey(source.sysRoot, name), facts.Identity(),
                            facts.usb ? facts.usb->place : std::string(), usbFamily ? kernelPort : 0});
            adapters.push_back({std::move(node), name, std::move(facts)});
        } else if (usbFamily) {
            if (kernelPort != 0)
                devices.emplace(kernelPort, Describe(std::move(node), name, facts));
        } else {
            board.push_back({std::move(node), name, std::move(facts)});
        }
    }

    std::sort(board.begin(), board.end(),
              [](const Detected& a, const Detected& b) { return OrderOf(a.name) < OrderOf(b.name); });
    int next = highestBuiltIn + 1;
    for (Detected& port : board) {
        while (named.count(next) != 0 || devices.count(next) != 0)
            ++next;
        devices.emplace(next++, Describe(std::move(port.node), port.name, port.facts));
    }
    if (!numbered)
        return;

    // A number in use now, by a built-in port or the ports folder, is never given to an
    // adapter.
    std::set<int> taken = named;
    for (const auto& [port, device] : devices)
        taken.insert(port);
    const std::vector<int> ports = source.numbers->Give(source.numbersFile, ttys, taken, mayWrite);
    for (std::size_t i = 0; i < adapters.size(); ++i)
        devices.emplace(ports[i], Describe(std::move(adapters[i].node), adapters[i].name, adapters[i].facts));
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

std::map<int, ComDevice> Scan(const ComNameSource& source, bool mayWrite)
{
    const auto named = source.portsFolder.empty() ? std::map<int, fs::path>() : ReadPortsFolder(source.portsFolder);
    std::set<int> namedPorts;
    for (const auto& [port, device] : named)
        namedPorts.insert(port);
    std::map<int, ComDevice> devices;
    std::set<std::string> consoles;  // with detection off, nothing of sysfs is read
    if (source.detectDevices) {
        DetectDevices(source, devices, namedPorts, mayWrite);
        consoles = ConsoleTtys(source.sysRoot);
    }
    for (const auto& [port, device] : named)
        devices[port] = Describe(device);
    // A link is known only by the node it leads to, whose name is the kernel's.
    for (auto& [port, device] : devices)
        device.systemConsole = consoles.count(device.tty.empty() ? device.path.filename().string() : device.tty) != 0;
    return devices;
}

// What a scan depends on, beside the system.
using ScanSource = std::tuple<fs::path, fs::path, fs::path, fs::path, const ComNumbers*, bool>;
ScanSource ScanKey(const ComNameSource& source)
{
    return {source.sysRoot,     source.devRoot,       source.portsFolder,
            source.numbersFile, source.numbers.get(), source.detectDevices};
}

// The last listing's devices, for opening a port by its number.
struct LastScan {
    ScanSource key;
    std::map<int, ComDevice> devices;
};
LastScan g_lastScan;

// A detected device is still there when its node is and sysfs tells the same adapter
// behind it: in the moment between a pull and the next listing another adapter may
// take its kernel name.
bool StillThere(const ComNameSource& source, const ComDevice& device)
{
    if (device.tty.empty() || !IsCharacterDevice(device.path))
        return false;
    return ReadTty(source.sysRoot, device.tty).Identity() == device.identity;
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
    auto devices = Scan(source, true);
    g_lastScan = {ScanKey(source), devices};
    return devices;
}

// The device of the last scan, while it is still the one that scan found: a port opened
// by its number is the one the operator chose from the list, and opening it writes no
// numbers. Only a number that scan did not know, or a device gone or replaced since,
// costs a scan, and that one keeps what it gives for the next scan to write.
fs::path ComDevicePath(const ComNameSource& source, int port)
{
    const auto named = source.portsFolder.empty() ? std::map<int, fs::path>() : ReadPortsFolder(source.portsFolder);
    if (const auto it = named.find(port); it != named.end())
        return it->second;
    if (!source.detectDevices)
        return {};
    if (g_lastScan.key == ScanKey(source))
        if (const auto it = g_lastScan.devices.find(port);
            it != g_lastScan.devices.end() && StillThere(source, it->second))
            return it->second.path;
    const auto devices = Scan(source, false);
    const auto it = devices.find(port);
    return it == devices.end() ? fs::path() : it->second.path;
}

}  // namespace platform
