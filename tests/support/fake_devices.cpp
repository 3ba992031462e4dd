/*
 * Builds a temporary tree of folders, attribute files and symlinks in place of /dev and /sys, and
 * deletes it with the object. Plug creates the device's folders, then the class/tty link, then the
 * node; Unplug removes the node first and finds the folders through that link. Adding a name that
 * is still present throws, because its symlink exists already. StoppedLockHolder is separate: it
 * forks a child to hold a file lock.
 */
#include "tests/support/fake_devices.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const fs::path kUsbBus = "devices/pci0000:00/0000:00:14.0/usb1";

void Write(const fs::path& file, const std::string& text)
{
    std::ofstream(file) << text << "\n";
}

}  // namespace

FakeDevices::FakeDevices()
{
    char pattern[] = "/tmp/halvex-devices-XXXXXX";
    // mkdtemp fills in the X characters in place, so the pattern has to be a writable array.
    m_root = mkdtemp(pattern);
    fs::create_directories(DevRoot());
    fs::create_directories(SysRoot() / "class/tty");
}

FakeDevices::~FakeDevices()
{
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

void FakeDevices::Plug(const std::string& name, const FakeAdapter& adapter)
{
    const fs::path usb = SysRoot() / kUsbBus / adapter.busPath;
    fs::create_directories(usb);
    Write(usb / "idVendor", adapter.vendor);
    Write(usb / "idProduct", adapter.product);
    Write(usb / "manufacturer", adapter.manufacturer);
    Write(usb / "product", adapter.productName);
    // Unplug leaves the USB folder standing, so a serial from an earlier adapter at the same bus
    // path must be removed when this one has none.
    std::error_code ignored;
    if (adapter.serial.empty())
        fs::remove(usb / "serial", ignored);
    else
        Write(usb / "serial", adapter.serial);

    const std::string interfaceName = adapter.busPath + ":1." + std::to_string(adapter.interface);
    const fs::path interface = usb / interfaceName;
    fs::create_directories(interface);
    // Room for two hex digits and the terminator. The attribute is hex while the folder name is
    // decimal: interface 10 gives "0a" here and ":1.10" there.
    char number[3];
    std::snprintf(number, sizeof number, "%02x", adapter.interface);
    Write(interface / "bInterfaceNumber", number);

    fs::path tty;
    if (name.rfind("ttyACM", 0) == 0 || adapter.ttyOnInterface) {
        // Remembered for Unplug, which has to remove one folder level less for these ttys.
        m_onInterface.insert(name);
        tty = interface / "tty" / name;
        fs::create_directories(tty);
        // The target is relative to the tty's own folder: three levels up from interface/tty/name
        // is the USB folder, which contains the interface.
        fs::create_symlink(fs::path("../..") / ".." / interfaceName, tty / "device");
    } else {
        const fs::path port = interface / name;
        tty = port / "tty" / name;
        fs::create_directories(tty);
        Write(port / "port_number", std::to_string(adapter.portNumber));
        fs::create_symlink(fs::path("../../..") / name, tty / "device");
    }
    fs::create_symlink(fs::path("../..") / tty.lexically_relative(SysRoot()), SysRoot() / "class/tty" / name);
    Node(name);
}

void FakeDevices::Unplug(const std::string& name)
{
    const fs::path link = SysRoot() / "class/tty" / name;
    std::error_code ignored;
    fs::remove(DevRoot() / name, ignored);
    // Must be resolved before the link is removed, as the link leads to the folder. An unknown
    // name gives an empty path, and then no folder is deleted.
    const fs::path tty = fs::canonical(link, ignored);
    fs::remove(link, ignored);
    // The tty's own folders: an ACM tty's "tty" folder, a usb-serial tty's port.
    if (!tty.empty())
        fs::remove_all(m_onInterface.count(name) != 0 ? tty.parent_path() : tty.parent_path().parent_path(), ignored);
    m_onInterface.erase(name);
}

void FakeDevices::BoardPort(const std::string& name, const FakeBoardPort& port)
{
    const fs::path device = SysRoot() / "devices" / port.device;
    const fs::path bus = SysRoot() / "bus" / port.subsystem;
    fs::create_directories(bus / "drivers" / port.driver);
    fs::create_directories(device / "tty" / name);
    // Ports may share a device folder, whose subsystem and driver links then exist already.
    std::error_code ignored;
    fs::create_symlink(bus, device / "subsystem", ignored);
    fs::create_symlink(bus / "drivers" / port.driver, device / "driver", ignored);
    fs::create_symlink(device, device / "tty" / name / "device");
    Write(device / "tty" / name / "type", std::to_string(port.type));
    fs::create_symlink(device / "tty" / name, SysRoot() / "class/tty" / name);
    Node(name);
}

void FakeDevices::VirtualTty(const std::string& name)
{
    const fs::path tty = SysRoot() / "devices/virtual/tty" / name;
    fs::create_directories(tty);
    fs::create_symlink(tty, SysRoot() / "class/tty" / name);
    Node(name);
}

void FakeDevices::Rfcomm(const std::string& name, const std::string& address, int channel)
{
    // Comes first because it creates the folder that the two attribute files are written to.
    VirtualTty(name);
    Write(SysRoot() / "devices/virtual/tty" / name / "address", address);
    Write(SysRoot() / "devices/virtual/tty" / name / "channel", std::to_string(channel));
}

void FakeDevices::Console(const std::string& activeNames)
{
    const fs::path tty = SysRoot() / "devices/virtual/tty/console";
    // Called again, for a console that moved, only what it lists changes.
    if (!fs::exists(tty))
        VirtualTty("console");
    Write(tty / "active", activeNames);
}

void FakeDevices::Uart(const std::string& name, int type)
{
    // Here the class entry is a real folder holding the type, not a link into devices.
    fs::create_directories(SysRoot() / "class/tty" / name);
    Write(SysRoot() / "class/tty" / name / "type", std::to_string(type));
    Node(name);
}

void FakeDevices::Node(const std::string& name, const fs::path& real)
{
    fs::create_symlink(real, DevRoot() / name);
}

StoppedLockHolder::StoppedLockHolder(const fs::path& lockFile)
{
    // The child stops itself only after it has the lock, so seeing it stopped proves that the lock
    // is held. It leaves through _exit, which skips the exit handlers copied from the parent.
    m_pid = ::fork();
    if (m_pid == 0) {
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops; without it the wait would go on, as a
    // stopped child does not exit. A child that failed to lock exits with 1 and leaves m_stopped
    // false.
    m_stopped = m_pid > 0 && ::waitpid(m_pid, &status, WUNTRACED) == m_pid && WIFSTOPPED(status);
}

StoppedLockHolder::~StoppedLockHolder()
{
    // After a failed fork the pid is -1, which kill would take as every process it may signal.
    // SIGKILL also ends a stopped process, its end releases the lock, and waitpid then reaps it.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}
