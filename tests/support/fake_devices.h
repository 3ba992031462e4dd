#pragma once
// A fake /dev and /sys in a folder of the test's own, laid out as the kernel lays out
// USB serial adapters, so that detection and numbering run on devices no test opens.
//
// A usb-serial tty (ttyUSB<k>) hangs below its port, below the interface:
//   sys/devices/.../usb1/1-1.4/{idVendor,idProduct,serial,manufacturer,product}
//   sys/devices/.../usb1/1-1.4/1-1.4:1.0/bInterfaceNumber
//   sys/devices/.../usb1/1-1.4/1-1.4:1.0/ttyUSB0/port_number
//   sys/devices/.../usb1/1-1.4/1-1.4:1.0/ttyUSB0/tty/ttyUSB0/device -> ../../../ttyUSB0
// an ACM tty (ttyACM<k>) right below the interface:
//   sys/devices/.../usb1/1-1.4/1-1.4:1.0/tty/ttyACM0/device -> ../../../1-1.4:1.0
// and sys/class/tty/<name> links to the tty's folder. The node in dev is a link to
// /dev/null, a character device every user may read and write.

#include <filesystem>
#include <set>
#include <string>

struct FakeAdapter {
    std::string vendor = "0403";
    std::string product = "6001";
    std::string serial;  // empty: the adapter has none
    std::string manufacturer = "FTDI";
    std::string productName = "FT232R USB UART";
    std::string busPath = "1-1.4";  // its place on the bus
    int interface = 0;
    int portNumber = 0;  // of a usb-serial port on its interface
    // The tty right below the interface, as ACM and some vendors' drivers make it, rather
    // than below a usb-serial port; always so for ttyACM.
    bool ttyOnInterface = false;
};

// A tty with a device of a bus other than USB behind it: a board's UART, a PCI card's.
struct FakeBoardPort {
    std::string device;     // its folder below sys/devices, e.g. "platform/fe201000.serial"
    std::string subsystem;  // its bus: "amba", "platform", "pci"
    std::string driver;
    int type = 4;  // the serial core's port type; 0: no UART answers
};

class FakeDevices {
public:
    FakeDevices();
    ~FakeDevices();
    FakeDevices(const FakeDevices&) = delete;
    FakeDevices& operator=(const FakeDevices&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path SysRoot() const { return m_root / "sys"; }
    std::filesystem::path DevRoot() const { return m_root / "dev"; }

    // Plugs `adapter` in as `name` (ttyUSB<k> or ttyACM<k>): sysfs first, then the node,
    // as the kernel and udev do.
    void Plug(const std::string& name, const FakeAdapter& adapter);
    // Its node and sysfs entries go, as when it is pulled out.
    void Unplug(const std::string& name);
    // A built-in UART's node and its sysfs type (0: no UART behind the node).
    void Uart(const std::string& name, int type);
    // A port on a bus other than USB, found under its device as the kernel lays it out.
    void BoardPort(const std::string& name, const FakeBoardPort& port);
    // A tty with no device behind it: a virtual console, a USB gadget's port.
    void VirtualTty(const std::string& name);
    // A Bluetooth rfcomm port bound to the device at `address`, on `channel`.
    void Rfcomm(const std::string& name, const std::string& address, int channel);
    // The kernel's console, writing to the ttys `activeNames` lists ("tty0 ttyS0"), as
    // sysfs lays it out: a virtual tty with its node, which is no port.
    void Console(const std::string& activeNames);
    // A node in dev that stands for `real`.
    void Node(const std::string& name, const std::filesystem::path& real = "/dev/null");

private:
    std::filesystem::path m_root;
    std::set<std::string> m_onInterface;  // ttys plugged in below their interface
};

// Another program that takes an exclusive flock on `lockFile` and stops itself, as under a
// debugger, until this object goes (and kills it).
class StoppedLockHolder {
public:
    explicit StoppedLockHolder(const std::filesystem::path& lockFile);
    ~StoppedLockHolder();
    StoppedLockHolder(const StoppedLockHolder&) = delete;
    StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

    // Whether it holds the lock, stopped.
    bool Stopped() const { return m_stopped; }

private:
    int m_pid = -1;
    bool m_stopped = false;
};
