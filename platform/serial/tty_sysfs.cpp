#include "platform/serial/tty_sysfs.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A usb-serial tty's device is its port, under the interface; an ACM tty's device is
// the interface itself. Either way the interface is this close.
constexpr int kInterfaceSearchDepth = 3;
constexpr std::streamsize kLargestAttribute = 4096;
// The serial core's controller and port devices (kernels from 6.5) stand between a tty
// and its hardware; this many steps up pass them.
constexpr int kSerialCoreDepth = 2;

// A sysfs attribute's text without its line end; empty when there is none.
std::string Attribute(const fs::path& file)
{
    std::ifstream in(file);
    std::string text(static_cast<std::size_t>(kLargestAttribute), '\0');
    in.read(text.data(), kLargestAttribute);
    text.resize(static_cast<std::size_t>(in.gcount()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A descriptor string kept as one word of the file: anything but printable ASCII, a
// space or '%' is written as %XX.
std::string Word(const std::string& text)
{
    std::string word;
    for (const unsigned char c : text) {
        if (c > ' ' && c < 0x7f && c != '%') {
            word.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            word += escaped;
        }
    }
    return word;
}

// The name a sysfs link leads to ("amba" for .../bus/amba); empty without one.
std::string LinkName(const fs::path& link)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

// The adapter whose USB interface `device` is, or is part of.
std::optional<UsbAdapter> UsbAdapterAt(const fs::path& device)
{
    std::error_code error;
    fs::path interface = device;
    for (int depth = 0; depth < kInterfaceSearchDepth && !fs::exists(interface / "bInterfaceNumber", error); ++depth)
        interface = interface.parent_path();
    const fs::path usb = interface.parent_path();
    const std::string number = Attribute(interface / "bInterfaceNumber");
    const std::string vendor = Attribute(usb / "idVendor");
    const std::string product = Attribute(usb / "idProduct");
    if (number.empty() || vendor.empty() || product.empty())
        return std::nullopt;

    UsbAdapter adapter;
    adapter.place = Word(usb.filename().string());
    adapter.manufacturer = Attribute(usb / "manufacturer");
    adapter.product = Attribute(usb / "product");
    adapter.serial = Attribute(usb / "serial");
    // Without a serial number only the adapter's place on the bus ("1-1.4": bus 1, hub
    // port 1, its port 4) tells two alike apart, as long as each stays in its socket.
    adapter.identity = "usb " + Word(vendor) + ":" + Word(product) + " " +
                       (adapter.serial.empty() ? "path=" + adapter.place : "serial=" + Word(adapter.serial)) +
                       " interface=" + Word(number);
    // One interface can carry several ports of a multi-port chip.
    if (device != interface) {
        const std::string port = Attribute(device / "port_number");
        if (!port.empty() && port != "0")
            adapter.identity += " port=" + Word(port);
    }
    return adapter;
}

}  // namespace

TtyFacts ReadTty(const fs::path& sysRoot, const std::string& name)
{
    TtyFacts facts;
    const fs::path tty = sysRoot / "class" / "tty" / name;
    std::error_code error;
    if (name.empty() || !fs::exists(tty, error))
        return facts;
    const std::string type = Attribute(tty / "type");
    int uartType = 0;
    if (const auto [end, failed] = std::from_chars(type.data(), type.data() + type.size(), uartType);
        failed == std::errc() && end == type.data() + type.size())
        facts.uartType = uartType;

    // A bound rfcomm port is known by the device at its far end, whichever local
    // controller (a USB dongle, say) carries it.
    if (name.starts_with("rfcomm")) {
        const std::string address = Attribute(tty / "address");
        const std::string channel = Attribute(tty / "channel");
        if (!address.empty() && address != "00:00:00:00:00:00") {
            facts.bluetooth = "bluetooth " + Word(address) + " channel=" + Word(channel);
            facts.bluetoothShown = address + ", channel " + channel;
        }
        return facts;
    }

    fs::path device = fs::canonical(tty / "device", error);
    if (error)
        return facts;
    facts.device = true;
    for (int step = 0; step < kSerialCoreDepth && LinkName(device / "subsystem") == "serial-base"; ++step)
        device = device.parent_path();
    facts.subsystem = LinkName(device / "subsystem");
    facts.driver = LinkName(device / "driver");
    facts.usb = UsbAdapterAt(device);
    return facts;
}

std::set<std::string> ConsoleTtys(const fs::path& sysRoot)
{
    std::set<std::string> names;
    std::istringstream active(Attribute(sysRoot / "class" / "tty" / "console" / "active"));
    for (std::string name; active >> name;)
        names.insert(name);
    return names;
}

}  // namespace platform
