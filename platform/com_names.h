#pragma once
// The COM names that exist now, and the device path each one stands for.
//
// Detected devices have fixed numbers: /dev/ttyS<k> is COM<k+1> when its UART exists,
// /dev/ttyUSB<k> is COM<k+33>, /dev/ttyACM<k> is COM<k+65> (k below 32). A ports
// folder adds names of its own: an entry COM<n> (any case, n >= 1) that is a symbolic
// link to an existing character device names that device COMn, and wins over a detected
// device of the same number.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct ComNameSource {
    std::filesystem::path sysRoot = "/sys";
    std::filesystem::path devRoot = "/dev";
    std::filesystem::path portsFolder;  // empty: no folder
    bool detectDevices = true;
};

// The program's own ports: the environment variable that names a ports folder, and the
// folder to use when it is not set. The application names them at start-up.
void SetProgramPorts(std::string portsVariable, std::filesystem::path defaultFolder);

// The ports folder is the one the program's variable names, when set, and then nothing
// is detected, which keeps tests and demonstrations away from the machine's own
// devices; otherwise the program's default folder beside detection.
ComNameSource SystemComNameSource();

// Port number to device path, ascending by number.
std::map<int, std::filesystem::path> FindComDevices(const ComNameSource& source);

// "COM<n>" for every port that exists, in ascending order.
std::vector<std::string> ListComNames(const ComNameSource& source);

// The device that COMn names, or an empty path when it names none.
std::filesystem::path ComDevicePath(const ComNameSource& source, int port);

// The number in a name "COM<n>" (any case, n >= 1), or 0 when the name is not one.
int ComNumber(const std::string& name);

}  // namespace platform
