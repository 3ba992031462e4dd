#pragma once
// The COM names that exist now, and the device path each one stands for.
//
// Every tty with a device behind it in sysfs is a port, and so is a bound Bluetooth
// rfcomm port; a virtual console, a pseudo-terminal or a USB gadget's port is none.
// /dev/ttyS<k> is COM<k+1> when its UART exists. A USB serial adapter of any driver
// (ttyUSB<k>, ttyACM<k>, a vendor's own) and a Bluetooth port keep the number they were
// first given, the lowest free one from 3 up, in the numbers file, and hold it while
// they stay (see com_numbers.h); a ttyUSB or ttyACM the layer cannot place is COM<k+33>
// or COM<k+65> by its kernel name when that number is free, and so is every one without
// a numbers file (k below 32). A board's own UARTs (ttyAMA, ttyTHS, ttymxc, ...) follow
// the highest ttyS number, in kernel-name order. A ports folder adds names of its own:
// an entry COM<n> (any case, n >= 1) that is a symbolic link to an existing character
// device names that device COMn, and wins over a detected device of the same number.
// A port the kernel's console writes to is marked as the system console; with detection
// off nothing of sysfs is read, and no port is.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace platform {

class ComNumbers;

struct ComNameSource {
    std::filesystem::path sysRoot = "/sys";
    std::filesystem::path devRoot = "/dev";
    std::filesystem::path portsFolder;    // empty: no folder
    std::filesystem::path numbersFile;    // empty: adapters numbered by kernel name
    std::shared_ptr<ComNumbers> numbers;  // what this run gave; none: adapters numbered by kernel name
    bool detectDevices = true;
};

// The program's own ports, named by the application at start-up.
struct ProgramPorts {
    std::string variable {};                 // names a ports folder, and turns detection off
    std::filesystem::path defaultFolder {};  // the ports folder when the variable is not set
    std::filesystem::path numbersFile {};    // where adapters' numbers are kept
    std::filesystem::path sysRoot = "/sys";
    std::filesystem::path devRoot = "/dev";
};
void SetProgramPorts(ProgramPorts ports);

// The ports folder is the one the program's variable names, when set, and then nothing
// is detected, which keeps tests and demonstrations away from the machine's own
// devices; otherwise the program's default folder beside detection.
ComNameSource SystemComNameSource();

struct ComDevice {
    enum class Kind {
        Unknown,     // a ports-folder link, or a tty sysfs tells nothing of
        BuiltIn,     // a UART of the machine's own
        Board,       // a UART of a board's system on chip, or another device of the board
        PciCard,     // a UART on a PCI card
        UsbAdapter,  // a USB adapter, of any driver
        Bluetooth,   // a bound rfcomm port
    };
    std::filesystem::path path {};
    Kind kind = Kind::Unknown;
    std::string driver {};   // the kernel driver of a port that is no adapter; empty when unknown
    std::string address {};  // a Bluetooth port's far device and channel
    // The kernel's name of a detected tty, and the identity of its adapter: what opening
    // it by number checks it still is.
    std::string tty {};
    std::string identity {};
    // For a USB adapter, as its descriptors give them; empty when it has none.
    std::string manufacturer {};
    std::string product {};
    std::string serial {};
    // Whether this user may read and write the device, found without opening it; and
    // when not, the group whose members may, if joining it would be enough.
    bool accessible = true;
    std::string group {};
    // The kernel writes its messages here, and may run a login on it: opening it would
    // change the console's line and write into it. Only the operator chooses it.
    bool systemConsole = false;
};

// Whether `path` is a character device, or a link that leads to one.
bool IsCharacterDevice(const std::filesystem::path& path);

// Every port that exists now, ascending by number: the scan a list shows, which writes
// new adapters' numbers down.
std::map<int, ComDevice> FindComDevices(const ComNameSource& source);

// The device that COMn names, or an empty path when it names none: as the last
// FindComDevices found it while that device is still there, else from a scan that
// writes nothing.
std::filesystem::path ComDevicePath(const ComNameSource& source, int port);

}  // namespace platform
