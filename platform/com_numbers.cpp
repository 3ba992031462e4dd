#include "platform/com_numbers.h"

#include "platform/com_names.h"
#include "platform/private_folders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr int kFirstAdapterPort = 3;  // COM1 and COM2 are the built-in ports' numbers
// A usb-serial tty's device is its port, under the interface; an ACM tty's device is
// the interface itself. Either way the interface is this close.
constexpr int kInterfaceSearchDepth = 3;
constexpr std::streamsize kLargestAttribute = 4096;
// Far beyond any real list of adapters; the rest of a larger file is not read.
constexpr std::uintmax_t kLargestNumbersFile = 1 << 20;
// How long to wait for another program's hold on the numbers, and how often to look.
constexpr std::chrono::milliseconds kLockPatience {1000};
constexpr std::chrono::milliseconds kLockRetry {10};
constexpr char kHeader[] = "# COM numbers of USB serial adapters. Delete a line to free its number.\n";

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

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

struct Numbers {
    std::map<std::string, int> byIdentity;
    std::set<int> kept;

    bool Add(const std::string& identity, int port)
    {
        if (identity.empty() || port <= 0 || byIdentity.count(identity) != 0 || kept.count(port) != 0)
            return false;
        byIdentity[identity] = port;
        kept.insert(port);
        return true;
    }
};

// Whatever the file holds that reads as "COM<n> <identity>". A file that is missing,
// not a regular file or unreadable holds nothing.
Numbers ReadNumbers(const fs::path& file)
{
    Numbers numbers;
    std::error_code error;
    if (file.empty() || !fs::is_regular_file(file, error))
        return numbers;
    const auto size = fs::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    std::string text(error ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(size, kLargestNumbersFile)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));

    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        const auto space = line.find_first_of(" \t");
        if (space == std::string::npos)
            continue;
        numbers.Add(Trimmed(line.substr(space + 1)), ComNumber(line.substr(0, space)));
    }
    return numbers;
}

// The whole file is written beside it and renamed over it, so a reader sees the old
// file or the new one and a crash leaves the old one whole.
bool WriteNumbers(const fs::path& file, const Numbers& numbers)
{
    std::map<int, std::string> byPort;
    for (const auto& [identity, port] : numbers.byIdentity)
        byPort[port] = identity;
    std::string text = kHeader;
    for (const auto& [port, identity] : byPort)
        text += "COM" + std::to_string(port) + " " + identity + "\n";

    std::string temporary = file.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp made it private to the user.
    bool written = true;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Held while numbers are read, given and written, so that two programs starting at once
// never give one number twice. The lock is a file of its own: the numbers file itself
// is replaced by each write.
class FileLock {
public:
    explicit FileLock(const fs::path& file)
    {
        if (!MakePrivateFolders(file.parent_path()))
            return;
        const fs::path lock = file.string() + ".lock";
        // Never through a link: the lock is no business of any other file or device.
        m_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600);
        struct stat info {};
        if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        // Bounded: a program stopped or hung while holding the lock must not freeze this
        // window, which could then not even be ended by a signal.
        const auto giveUp = std::chrono::steady_clock::now() + kLockPatience;
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUp) {
                ::close(m_fd);
                m_fd = -1;
                break;
            }
            std::this_thread::sleep_for(kLockRetry);
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Gives every identity without a number the lowest free one; whether any was given.
bool GiveNumbers(Numbers& numbers, const std::vector<std::string>& identities, const std::set<int>& taken)
{
    bool given = false;
    int next = kFirstAdapterPort;
    for (const auto& identity : identities) {
        if (numbers.byIdentity.count(identity) != 0)
            continue;
        while (taken.count(next) != 0 || numbers.kept.count(next) != 0)
            ++next;
        given = numbers.Add(identity, next) || given;
    }
    return given;
}

}  // namespace

std::optional<UsbAdapter> ReadUsbAdapter(const fs::path& sysRoot, const std::string& name)
{
    std::error_code error;
    const fs::path device = fs::canonical(sysRoot / "class" / "tty" / name / "device", error);
    if (error)
        return std::nullopt;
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

std::map<std::string, int> KeepComNumbers(const fs::path& file, const std::vector<std::string>& identities,
                                          const std::set<int>& taken)
{
    Numbers numbers = ReadNumbers(file);
    Numbers given = numbers;
    if (GiveNumbers(given, identities, taken) && !file.empty()) {
        // Read again under the lock: another program may have given numbers meanwhile.
        // Numbers that cannot be written hold for this call only.
        const FileLock lock(file);
        if (lock.Held()) {
            given = ReadNumbers(file);
            if (GiveNumbers(given, identities, taken))
                WriteNumbers(file, given);
        }
    }
    std::map<std::string, int> result;
    for (const auto& identity : identities)
        if (const auto it = given.byIdentity.find(identity); it != given.byIdentity.end())
            result[identity] = it->second;
    return result;
}

}  // namespace platform
