#include "link/port_list.h"

#include "link/outside_text.h"
#include "link/port_failure.h"
#include "platform/serial/com_name.h"
#include "platform/serial/com_names.h"
#include "platform/serial/dos_devices.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr DWORD kFirstBufferSize = 4096;
// Far beyond any real device list; a query still asking for more is taken as broken.
constexpr DWORD kLargestBufferSize = 16u << 20;
constexpr std::size_t kMaxPorts = 256;
constexpr char kSelectPort[] = "<Select Port>";

}  // namespace

std::vector<int> EnumerateComPorts(const DeviceNameQuery& query)
{
    std::vector<int> ports;
    for (DWORD size = kFirstBufferSize; size <= kLargestBufferSize; size *= 2) {
        auto buffer = std::make_unique_for_overwrite<char[]>(size);
        const DWORD stored = query(buffer.get(), size);
        if (stored == 0) {
            if (GetLastError() == ERROR_INSUFFICIENT_BUFFER)
                continue;
            return ports;
        }
        const char* name = buffer.get();
        const char* end = buffer.get() + std::min(stored, size);
        while (name < end && *name != '\0') {
            const std::string_view entry(name, strnlen(name, static_cast<std::size_t>(end - name)));
            if (const int number = platform::ComNumber(entry); number != 0 && ports.size() < kMaxPorts)
                ports.push_back(number);
            name += entry.size() + 1;
        }
        std::sort(ports.begin(), ports.end());
        return ports;
    }
    return ports;
}

std::string PortToolTip(const platform::ComDevice& device)
{
    // Each of its lines is one thing the system said: none may make a line of its own.
    std::string tip = ShownText(device.path.string());
    using Kind = platform::ComDevice::Kind;
    const char* kind = device.kind == Kind::BuiltIn     ? "built-in UART"
                       : device.kind == Kind::Board     ? "board UART"
                       : device.kind == Kind::PciCard   ? "PCI serial card"
                       : device.kind == Kind::Bluetooth ? "Bluetooth serial port"
                                                        : nullptr;
    if (kind != nullptr) {
        tip += std::string(" \u2014 ") + kind;
        const std::string& source = device.kind == Kind::Bluetooth ? device.address : device.driver;
        if (!source.empty())
            tip += " (" + ShownText(source) + ")";
    }
    if (device.systemConsole)
        tip += "\nSystem console: the kernel writes its messages here.";
    std::string adapter = ShownText(device.manufacturer);
    if (!device.product.empty())
        adapter += (adapter.empty() ? "" : " ") + ShownText(device.product);
    if (!adapter.empty())
        tip += "\n" + adapter;
    if (!device.serial.empty())
        tip += "\nSerial number " + ShownText(device.serial);
    if (!device.accessible)
        tip += "\nYou may not open this device. " + PermissionHint(device.group);
    return tip;
}

void RefreshPortList(CComboBox& cbPort, int nPreferredPort, bool bSelectNewPort, int& nAwaitedPort)
{
    // One scan gives the names and what each stands for.
    const auto devices = platform::FindComDevices(platform::SystemComNameSource());
    const std::vector<int> ports =
        EnumerateComPorts([&](char* buffer, DWORD size) { return QueryDosDeviceA(devices, buffer, size); });
    const auto listedNow = [&](int port) { return std::find(ports.begin(), ports.end(), port) != ports.end(); };

    const int selectedPort =
        cbPort.GetCurSel() != CB_ERR ? static_cast<int>(cbPort.GetItemData(cbPort.GetCurSel())) : 0;
    // While a port is awaited the list selects none by itself: a port selected now is the
    // operator's choice, and it stands.
    if (selectedPort != 0)
        nAwaitedPort = 0;
    if (nPreferredPort <= 0)
        nPreferredPort = selectedPort;

    std::vector<DWORD_PTR> known;
    for (int i = 0; i < cbPort.GetCount(); ++i)
        known.push_back(cbPort.GetItemData(i));
    const auto listedBefore = [&](int port) {
        return std::find(known.begin(), known.end(), static_cast<DWORD_PTR>(port)) != known.end();
    };
    // The chosen port went (its adapter pulled, its link lost): another port in its place
    // would be another instrument, which a Connect or an Enter would then talk to.
    if (nAwaitedPort == 0 && nPreferredPort > 0 && listedBefore(nPreferredPort) && !listedNow(nPreferredPort))
        nAwaitedPort = nPreferredPort;

    cbPort.ResetContent();
    cbPort.SetItemData(cbPort.AddString(kSelectPort), 0);

    bool newSelected = false;
    int lowestOrdinary = 0;  // the index of the lowest port that is no console; 0: none
    for (const int port : ports) {
        const int index = cbPort.AddString("COM" + std::to_string(port));
        cbPort.SetItemData(index, static_cast<DWORD_PTR>(port));
        const auto device = devices.find(port);
        if (device != devices.end())
            cbPort.SetItemToolTip(index, PortToolTip(device->second));
        // Connect or Enter on the console would change its line and write into it: only
        // the operator selects it, and the preferred or awaited port is the operator's.
        const bool console = device != devices.end() && device->second.systemConsole;
        if (!console && lowestOrdinary == 0)
            lowestOrdinary = index;
        if (nAwaitedPort != 0) {
            // Its number stays with its adapter: the chosen instrument is back.
            if (port == nAwaitedPort)
                cbPort.SetCurSel(index);
            continue;
        }
        if (bSelectNewPort && !newSelected && !console && !listedBefore(port)) {
            cbPort.SetCurSel(index);
            newSelected = true;
        }
        if (!newSelected && port == nPreferredPort)
            cbPort.SetCurSel(index);
    }

    const int selected = cbPort.GetCurSel();
    if (nAwaitedPort != 0) {
        if (selected == CB_ERR)
            cbPort.SetCurSel(0);
        else
            nAwaitedPort = 0;
        return;
    }
    if (selected == CB_ERR || selected == 0)
        cbPort.SetCurSel(lowestOrdinary);
}
