#include "platform/serial/com_numbers.h"

#include "platform/serial/com_name.h"
#include "platform/system/debug_output.h"
#include "platform/system/private_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr int kFirstAdapterPort = 3;  // COM1 and COM2 are the built-in ports' numbers
// Far beyond any real list of adapters; a larger file is taken as broken and left alone.
constexpr std::uintmax_t kLargestNumbersFile = 16u << 20;
constexpr char kHeader[] = "# COM numbers of USB serial adapters. Delete a line to free its number.\n";

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A file's identity and last change: the file is read again only when these differ.
struct Signature {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    bool operator==(const Signature&) const = default;
};

// Whether `line` names a clone of `identity` by its socket: the identity, " path=" and
// the place on the bus. Such a line may share its clone's number.
bool IsPlaceOf(const std::string& line, const std::string& identity)
{
    const std::string prefix = identity + " path=";
    return line.size() > prefix.size() && line.starts_with(prefix) &&
           line.find_first_of(" \t", prefix.size()) == std::string::npos;
}

// The target a write to `file` must replace: a symbolic link is followed, so that it
// stays a link (dotfile managers keep the real file elsewhere). A dangling link leads to
// the file to create; a loop of links leads nowhere.
fs::path WriteTarget(const fs::path& file)
{
    // As many as the kernel follows at a path's end. It counts links in the folders on the
    // way too; a file it then cannot open is left alone (File::Read).
    constexpr int kMostLinks = 40;
    fs::path target = file;
    for (int links = 0;; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(target, error)))
            return error && error != std::errc::no_such_file_or_directory ? fs::path() : target;
        if (links == kMostLinks)
            return {};
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            return {};
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
}

// `text` written beside `target` and renamed over it, so a reader sees the old file or
// the new one and a crash leaves the old one whole. An existing file keeps its mode; a
// new one is private to the user.
bool ReplaceFile(const fs::path& target, const std::string& text)
{
    std::string temporary = target.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat old {};
    bool written = ::stat(target.c_str(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Exactly `size` bytes of `file`, as stat gave its size a moment ago.
bool ReadWhole(const fs::path& file, std::size_t size, std::string& text)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    text.assign(size + 1, '\0');  // one more, to see that it did not grow
    std::size_t done = 0;
    for (ssize_t n = 1; n > 0 && done < text.size();) {
        n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            n = 1;
        else if (n < 0)
            done = text.size() + 1;  // failed
        else
            done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != size)
        return false;
    text.resize(size);
    return true;
}

// Held while the file is read, numbers are given and the file is written, so that two
// programs never give one number twice. Taken without waiting: a program stopped or hung
// while holding it must not freeze this window. The lock is a file of its own, since the
// numbers file is replaced by each write.
class FileLock {
public:
    explicit FileLock(const fs::path& file)
    {
        if (file.empty() || !MakePrivateFolders(file.parent_path()))
            return;
        const fs::path lock = file.string() + ".lock";
        // Never through a link: the lock is no business of any other file or device.
        m_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600);
        struct stat info {};
        int locked = -1;
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode))
            while ((locked = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
            }
        if (m_fd >= 0 && locked != 0) {
            ::close(m_fd);
            m_fd = -1;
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

}  // namespace

// The numbers file as last read.
struct ComNumbers::File {
    bool read = false;
    fs::path path;
    Signature signature;
    bool tooLarge = false;
    bool writable = false;  // missing, or a regular file within the size bound
    std::string text;
    std::map<std::string, int> byIdentity;
    std::map<int, std::string> byPort;  // the identity that first kept each number
    std::set<int> placed;               // numbers that a clone's socket line shares too
    std::set<int> kept;
    bool fullTold = false;  // the file is full, and the debug output has said so

    // The first line for a number or an identity counts, and one line of a clone's socket
    // for its identity's number; the rest stay in the text only.
    void Add(const std::string& identity, int port)
    {
        if (identity.empty() || port <= 0 || byIdentity.count(identity) != 0)
            return;
        if (const auto owner = byPort.find(port); owner != byPort.end()) {
            if (!IsPlaceOf(identity, owner->second) || placed.count(port) != 0)
                return;
            placed.insert(port);
        }
        byIdentity[identity] = port;
        byPort.emplace(port, identity);
        kept.insert(port);
    }

    void Read(const fs::path& file)
    {
        struct stat info {};
        Signature now;
        const bool exists = ::stat(file.c_str(), &info) == 0;
        // A file that is there but cannot be looked at (a loop of links, no right to) must
        // not be taken for a missing one: a write would put a new file in its place.
        const bool unseen = !exists && errno != ENOENT;
        if (exists)
            now = {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
        if (read && file == path && now == signature && !unseen)
            return;
        const bool wasTooLarge = read && file == path && tooLarge;
        const bool wasFullTold = read && file == path && now == signature && fullTold;
        *this = File();
        if (unseen)
            return;  // neither read nor writable: tried again next time
        read = true;
        path = file;
        signature = now;
        fullTold = wasFullTold;
        tooLarge = exists && S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > kLargestNumbersFile;
        if (tooLarge && !wasTooLarge)
            OutputDebugStringA("COM numbers: " + file.string() + " is larger than " +
                               std::to_string(kLargestNumbersFile >> 20) +
                               " MiB; it is neither read nor rewritten, and new numbers hold only while "
                               "the program runs.\n");
        writable = !exists || (S_ISREG(info.st_mode) && !tooLarge);
        if (!exists || !writable)
            return;

        // A file that cannot be read whole (no right to, an I/O error, changed while
        // read) must not be taken for an empty one: a rewrite would lose its lines.
        if (!ReadWhole(file, static_cast<std::size_t>(info.st_size), text)) {
            text.clear();
            writable = false;
            read = false;  // try again next time
            return;
        }
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            line = Trimmed(line);
            if (line.empty() || line[0] == '#')
                continue;
            const auto space = line.find_first_of(" \t");
            if (space != std::string::npos)
                Add(Trimmed(line.substr(space + 1)), ComNumber(line.substr(0, space)));
        }
    }

    // The text as it stands with `lines` after it, a header first in a new file.
    bool Append(const std::string& lines)
    {
        const fs::path target = WriteTarget(path);
        // A file made read-only is the user's word that it stays as it is, though its
        // folder would let it be replaced.
        if (target.empty() || (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0))
            return false;
        std::string whole = text.empty() ? std::string(kHeader) : text;
        if (whole.back() != '\n')
            whole += '\n';
        // Never past what a reader takes: the file would be left alone from then on.
        if (whole.size() + lines.size() > kLargestNumbersFile) {
            if (!fullTold)
                OutputDebugStringA("COM numbers: " + path.string() +
                                   " is full; new numbers hold only while the program runs. Delete lines of "
                                   "adapters no longer used to make room.\n");
            fullTold = true;
            return false;
        }
        if (!ReplaceFile(target, whole + lines))
            return false;
        read = false;  // read again next time: another program may append after this
        return true;
    }
};

ComNumbers::ComNumbers() : m_file(std::make_unique<File>()) {}
ComNumbers::~ComNumbers() = default;

std::vector<int> ComNumbers::Give(const fs::path& file, const std::vector<NumberedTty>& ttys,
                                  const std::set<int>& taken, bool mayWrite)
{
    std::vector<int> ports(ttys.size(), 0);
    if (ttys.empty() && m_unwritten.empty()) {
        m_held.clear();
        return ports;
    }
    // Without writing, no lock either: the lock file is the numbers file's too.
    const FileLock lock(mayWrite ? file : fs::path());
    m_file->Read(file);
    File& kept = *m_file;
    std::erase_if(m_unwritten, [&](const auto& entry) { return kept.byIdentity.count(entry.first) != 0; });

    // Ttys gone, or replaced in their socket by another adapter, hold nothing any more.
    std::map<std::string, const NumberedTty*> present;
    for (const auto& tty : ttys)
        present[tty.key] = &tty;
    std::erase_if(m_held, [&](const auto& entry) {
        const auto it = present.find(entry.first);
        return it == present.end() || it->second->identity != entry.second.adapter;
    });

    std::set<int> used = taken;
    std::set<std::string> heldIdentities;
    std::set<int> reserved = kept.kept;  // never a fallback: the file or this run gives them
    for (const auto& [identity, port] : m_unwritten)
        reserved.insert(port);
    const auto lowestFree = [&] {
        int port = kFirstAdapterPort;
        while (used.count(port) != 0 || reserved.count(port) != 0)
            ++port;
        return port;
    };
    const auto clone = [](const NumberedTty& tty) { return tty.identity + " path=" + tty.place; };
    const auto known = [&](const std::string& identity) {
        if (const auto it = kept.byIdentity.find(identity); it != kept.byIdentity.end())
            return it->second;
        const auto it = m_unwritten.find(identity);
        return it == m_unwritten.end() ? 0 : it->second;
    };
    const auto hold = [&](std::size_t i, const std::string& identity, int port) {
        ports[i] = port;
        used.insert(port);
        if (!identity.empty())
            heldIdentities.insert(identity);
        // A clone in the socket written down for its identity's number holds the identity
        // too: a clone never seen before is then known by its socket, and gets a number
        // of its own.
        if (identity == clone(ttys[i]) && known(ttys[i].identity) == port)
            heldIdentities.insert(ttys[i].identity);
        m_held[ttys[i].key] = {ttys[i].identity, identity, port};
    };
    // Its kernel-name number when nothing holds or keeps it, else the lowest free one.
    const auto fallBack = [&](std::size_t i, const std::string& identity) {
        const int kernel = ttys[i].kernelPort;
        hold(i, identity,
             kernel != 0 && used.count(kernel) == 0 && reserved.count(kernel) == 0 ? kernel : lowestFree());
    };
    const auto give = [&](std::size_t i, const std::string& identity) {
        int port = known(identity);
        if (port == 0) {
            port = lowestFree();
            m_unwritten[identity] = port;
            reserved.insert(port);
        }
        if (used.count(port) != 0)
            fallBack(i, identity);
        else
            hold(i, identity, port);
    };
    // A second clone of an identity: the first one's socket is written down with the
    // identity's number, so that after a restart it finds that number whatever the
    // kernel names first.
    const auto placeFirstClone = [&](std::size_t second) {
        const std::string& identity = ttys[second].identity;
        const int port = known(identity);
        // Once for each number: a socket written down already keeps it.
        const bool placedAlready =
            kept.placed.count(port) != 0 || std::any_of(m_unwritten.begin(), m_unwritten.end(), [&](const auto& entry) {
                return entry.second == port && IsPlaceOf(entry.first, identity);
            });
        for (std::size_t j = 0; j < ttys.size() && port != 0 && !placedAlready; ++j) {
            const auto held = m_held.find(ttys[j].key);
            if (j != second && held != m_held.end() && held->second.identity == identity && held->second.port == port &&
                known(clone(ttys[j])) == 0)
                m_unwritten[clone(ttys[j])] = port;
        }
    };

    // Ttys already numbered keep their numbers, unless a link or UART took one since.
    for (std::size_t i = 0; i < ttys.size(); ++i)
        if (const auto it = m_held.find(ttys[i].key); it != m_held.end()) {
            if (taken.count(it->second.port) == 0 && used.count(it->second.port) == 0)
                hold(i, it->second.identity, it->second.port);
            else
                m_held.erase(it);
        }
    // A clone back in a socket that has a number of its own takes it first, so that after
    // a restart each clone finds its number again whatever the kernel's order.
    for (std::size_t i = 0; i < ttys.size(); ++i)
        if (ports[i] == 0 && !ttys[i].identity.empty() && heldIdentities.count(clone(ttys[i])) == 0 &&
            known(clone(ttys[i])) != 0)
            give(i, clone(ttys[i]));
    for (std::size_t i = 0; i < ttys.size(); ++i) {
        if (ports[i] != 0)
            continue;
        if (ttys[i].identity.empty())
            fallBack(i, {});
        else if (heldIdentities.count(ttys[i].identity) == 0)
            give(i, ttys[i].identity);
        else if (heldIdentities.count(clone(ttys[i])) == 0) {
            placeFirstClone(i);
            give(i, clone(ttys[i]));
        } else
            fallBack(i, {});
    }

    if (!lock.Held() || !kept.writable || m_unwritten.empty())
        return ports;
    // Another program may have kept a number since it was given here: the tty keeps it
    // for this run, and the file another for the next.
    // A clone's socket line shares its identity's number: it is written after it.
    std::vector<std::pair<std::string, int>> unwritten(m_unwritten.begin(), m_unwritten.end());
    std::stable_partition(unwritten.begin(), unwritten.end(),
                          [](const auto& entry) { return entry.first.find(" path=") == std::string::npos; });
    std::map<int, std::string> owners = kept.byPort;
    std::set<int> placed = kept.placed;
    const auto takes = [&](int line, const std::string& identity) {
        const auto owner = owners.find(line);
        return owner == owners.end() || (IsPlaceOf(identity, owner->second) && placed.count(line) == 0);
    };
    std::multimap<int, std::string> lines;
    for (const auto& [identity, port] : unwritten) {
        int line = port;
        while (!takes(line, identity) || (line != port && (reserved.count(line) != 0 || used.count(line) != 0)))
            ++line;
        if (!owners.emplace(line, identity).second)
            placed.insert(line);
        lines.emplace(line, identity);
    }
    std::string text;
    for (const auto& [port, identity] : lines)
        text += "COM" + std::to_string(port) + " " + identity + "\n";
    if (kept.Append(text))
        m_unwritten.clear();
    return ports;
}

}  // namespace platform
