#pragma once
// COM numbers that belong to USB serial adapters rather than to the kernel's names for
// them: the kernel numbers ttyUSB<k> and ttyACM<k> in plug order, so an adapter's
// number is kept by what the adapter is (vendor, product, serial number or place on the
// bus, interface), in a small file the user may edit:
//
//   # COM numbers of USB serial adapters. Delete a line to free its number.
//   COM3 usb 0403:6001 serial=A50285BI interface=00
//   COM4 usb 067b:2303 path=1-1.4 interface=00
//
// A line that cannot be read is dropped; so is a second line for a number or identity
// already taken. Writers hold a lock beside the file and replace it whole.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// What sysfs says of the USB adapter behind a tty.
struct UsbAdapter {
    std::string identity;  // as kept in the numbers file
    std::string place;     // on the bus: "1-1.4" is bus 1, hub port 1, its port 4
    std::string manufacturer;
    std::string product;
    std::string serial;
};

// The adapter behind /sys/class/tty/<name>, or nothing for a tty no USB interface
// stands behind (a built-in UART, a device the layer cannot place).
std::optional<UsbAdapter> ReadUsbAdapter(const std::filesystem::path& sysRoot, const std::string& name);

// The numbers `identities` have in `file`, giving each that has none yet the lowest
// number from 3 up that is neither in `taken` nor kept for another identity, and
// keeping those. Without a file, or when it cannot be written, the new numbers hold
// for this call only.
std::map<std::string, int> KeepComNumbers(const std::filesystem::path& file, const std::vector<std::string>& identities,
                                          const std::set<int>& taken);

}  // namespace platform
