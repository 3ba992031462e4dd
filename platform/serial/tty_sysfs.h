#pragma once
// What sysfs says of a tty, read in one place for the scan, the numbers and the
// tooltips: /sys/class/tty/<name> and the device behind it.

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace platform {

// The USB adapter behind a tty, whatever its driver.
struct UsbAdapter {
    std::string identity;  // as kept in the numbers file
    std::string place;     // on the bus: "1-1.4" is bus 1, hub port 1, its port 4
    std::string manufacturer;
    std::string product;
    std::string serial;
};

struct TtyFacts {
    bool device = false;  // a device stands behind it: no virtual console or pseudo-terminal
    // The bus and driver of that device, as the kernel names them ("amba", "uart-pl011";
    // "pci", "serial"); of the hardware, not of the serial core's port in between.
    std::string subsystem;
    std::string driver;
    int uartType = -1;              // the serial core's port type, 0 when no UART answers; -1: none given
    std::optional<UsbAdapter> usb;  // when the device is part of a USB interface
    std::string bluetooth;          // a bound rfcomm port's identity: its remote address and channel
    std::string bluetoothShown;     // the same as the operator reads it

    // What it is kept by in the numbers file, and told apart by when it comes back: its
    // USB adapter's identity, or its far Bluetooth device's; empty for neither.
    std::string Identity() const { return usb ? usb->identity : bluetooth; }
};

TtyFacts ReadTty(const std::filesystem::path& sysRoot, const std::string& name);

// The kernel names of the ttys the kernel's console writes to now ("tty0", "ttyS0"), from
// class/tty/console/active; none when sysfs does not say.
std::set<std::string> ConsoleTtys(const std::filesystem::path& sysRoot);

}  // namespace platform
