#include "platform/profile.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConfigHomeVariable = "XDG_CONFIG_HOME";
constexpr const char* kHomeVariable = "HOME";
constexpr const char* kConfigFolderInHome = ".config";
constexpr const char* kProfileExtension = ".conf";

// A profile holds a handful of lines; a bound keeps a stray huge file from being loaded.
constexpr std::size_t kMaxProfileBytes = std::size_t{1} << 20;
constexpr std::size_t kReadChunk = 4096;
constexpr mode_t kFolderMode = 0700;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

// Well-formed UTF-8 multi-byte sequences by lead byte; the narrowed second-byte ranges
// shut out overlong forms, surrogates and code points above U+10FFFF.
struct Utf8Lead {
    unsigned char first, last;
    std::size_t length;
    unsigned char secondLow, secondHigh;
};
constexpr unsigned char kContinuationLow = 0x80;
constexpr unsigned char kContinuationHigh = 0xBF;
constexpr Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

bool InRange(char c, unsigned char low, unsigned char high)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (InRange(text[i], 0, kDelete)) {
            ++i;
            continue;
        }
        const Utf8Lead* lead = nullptr;
        for (const auto& candidate : kUtf8Leads)
            if (InRange(text[i], candidate.first, candidate.last))
                lead = &candidate;
        if (lead == nullptr || text.size() - i < lead->length ||
            !InRange(text[i + 1], lead->secondLow, lead->secondHigh))
            return false;
        for (std::size_t k = 2; k < lead->length; ++k)
            if (!InRange(text[i + k], kContinuationLow, kContinuationHigh))
                return false;
        i += lead->length;
    }
    return true;
}

bool HasControlCharacter(std::string_view text)
{
    for (const char c : text)
        if (c != '\t' && (InRange(c, 0, kFirstPrintable - 1) || InRange(c, kDelete, kDelete)))
            return true;
    return false;
}

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// --- the parser shared by reading and writing ---

enum class LineKind { Blank, Comment, Group, Entry };

struct ProfileLine {
    LineKind kind;
    std::string text;   // as written in the file, without its line end
    std::string name;   // of the group or entry
    std::string value;  // of the entry, without surrounding blanks
};

using ProfileLines = std::vector<ProfileLine>;

std::optional<ProfileLine> ParseLine(std::string_view text)
{
    if (HasControlCharacter(text))
        return std::nullopt;
    const std::string_view content = TrimBlanks(text);
    ProfileLine line{LineKind::Blank, std::string(text), {}, {}};
    if (content.empty())
        return line;
    if (content.front() == ';' || content.front() == '#') {
        line.kind = LineKind::Comment;
        return line;
    }
    if (content.front() == '[') {
        if (content.size() < 3 || content.back() != ']')
            return std::nullopt;
        line.kind = LineKind::Group;
        line.name = content.substr(1, content.size() - 2);
        return line;
    }
    const auto equals = content.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return std::nullopt;
    line.kind = LineKind::Entry;
    line.name = TrimBlanks(content.substr(0, equals));
    line.value = TrimBlanks(content.substr(equals + 1));
    return line;
}

// The lines of an understood file, or nothing when the file is not understood.
std::optional<ProfileLines> ParseProfile(std::string_view text)
{
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    if (!IsValidUtf8(text))
        return std::nullopt;
    ProfileLines lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (raw.ends_with('\r'))
            raw.remove_suffix(1);
        auto line = ParseLine(raw);
        if (!line)
            return std::nullopt;
        lines.push_back(std::move(*line));
    }
    return lines;
}

// Where an entry lives: its last line in the group, and the last header or entry line
// of the group's last appearance, after which a new entry belongs.
struct EntryPlace {
    std::optional<std::size_t> entry;
    std::optional<std::size_t> groupEnd;
};

EntryPlace FindEntry(const ProfileLines& lines, std::string_view section, std::string_view entry)
{
    EntryPlace place;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ProfileLine& line = lines[i];
        if (line.kind == LineKind::Group)
            inSection = line.name == section;
        if (!inSection || (line.kind != LineKind::Group && line.kind != LineKind::Entry))
            continue;
        place.groupEnd = i;
        if (line.kind == LineKind::Entry && line.name == entry)
            place.entry = i;
    }
    return place;
}

// --- names and values ---

bool IsStorableName(std::string_view name)
{
    return !name.empty() && !HasControlCharacter(name) && IsValidUtf8(name);
}

// Exactly the names that an entry=value line gives back on parsing.
bool IsStorableEntryName(std::string_view name)
{
    constexpr std::string_view kLineStarts = "[;#";  // would read as a header or comment
    return IsStorableName(name) && name.find('=') == std::string_view::npos &&
           TrimBlanks(name) == name && kLineStarts.find(name.front()) == std::string_view::npos;
}

std::optional<int> ParseInt(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

void SetEntry(ProfileLines& lines, std::string_view section, std::string_view entry, int value)
{
    const std::string valueText = std::to_string(value);
    ProfileLine entryLine{LineKind::Entry, std::string(entry) + "=" + valueText, std::string(entry),
                          valueText};
    const EntryPlace place = FindEntry(lines, section, entry);
    if (place.entry) {
        lines[*place.entry] = std::move(entryLine);
        return;
    }
    if (place.groupEnd) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*place.groupEnd + 1),
                     std::move(entryLine));
        return;
    }
    // A blank line sets the new group apart from the one before it.
    if (!lines.empty() && lines.back().kind != LineKind::Blank)
        lines.push_back(ProfileLine{LineKind::Blank, {}, {}, {}});
    const std::string name(section);
    lines.push_back(ProfileLine{LineKind::Group, "[" + name + "]", name, {}});
    lines.push_back(std::move(entryLine));
}

std::string Serialize(const ProfileLines& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line.text + "\n";
    return text;
}

// --- files ---

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// The file's bytes, or nothing when it is missing, unreadable, not a regular file or
// too large. Non-blocking, so that a named pipe in its place cannot hang the program.
std::optional<std::string> LoadFile(const fs::path& file)
{
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::string text;
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t count = ::read(fd.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > kMaxProfileBytes)
            return std::nullopt;
    }
}

// Each missing folder is made private to the user; existing ones are left as they are.
bool MakeFolders(const fs::path& folder)
{
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), kFolderMode) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Syncing the folder makes the rename itself survive a power loss; file systems that
// cannot sync a folder still hold the whole new file or the whole old one.
void SyncFolder(const fs::path& folder)
{
    const FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        ::fsync(fd.Get());
}

// mkstemp creates the file with mode 0600; its hidden name keeps it out of sight.
bool ReplaceFile(const fs::path& file, const std::string& contents)
{
    const fs::path folder = file.parent_path();
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, contents) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

fs::path ConfigBase()
{
    if (const char* configHome = std::getenv(kConfigHomeVariable);
        configHome != nullptr && fs::path(configHome).is_absolute())
        return configHome;
    if (const char* home = std::getenv(kHomeVariable);
        home != nullptr && fs::path(home).is_absolute())
        return fs::path(home) / kConfigFolderInHome;
    return {};
}

}  // namespace

fs::path ProfilePath(std::string_view registryKey, std::string_view appName)
{
    const fs::path base = ConfigBase();
    if (base.empty() || appName.empty())
        return {};
    return base / registryKey / (std::string(appName) + kProfileExtension);
}

int ReadProfileInt(const fs::path& file, std::string_view section, std::string_view entry,
                   int defaultValue) noexcept
{
    try {
        const auto text = LoadFile(file);
        const auto lines = text ? ParseProfile(*text) : std::nullopt;
        if (!lines)
            return defaultValue;
        const EntryPlace place = FindEntry(*lines, section, entry);
        if (!place.entry)
            return defaultValue;
        return ParseInt((*lines)[*place.entry].value).value_or(defaultValue);
    } catch (const std::exception&) {
        return defaultValue;
    }
}

bool WriteProfileInt(const fs::path& file, std::string_view section, std::string_view entry,
                     int value) noexcept
{
    try {
        if (!file.has_filename() || !IsStorableName(section) || !IsStorableEntryName(entry))
            return false;
        ProfileLines lines;
        // A file that cannot be read or understood is replaced by one holding only this entry.
        if (const auto text = LoadFile(file))
            if (auto parsed = ParseProfile(*text))
                lines = std::move(*parsed);
        SetEntry(lines, section, entry, value);
        return MakeFolders(file.parent_path()) && ReplaceFile(file, Serialize(lines));
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace platform
