#include "platform/system/profile.h"

#include "platform/system/config_folder.h"
#include "platform/system/private_folders.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringDecoder>
#include <QVariant>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProfileExtension = ".conf";
constexpr mode_t kFileMode = 0600;

// --- names ---

// Null when the bytes are not valid UTF-8: QString would replace the bad bytes, and the
// name would then stand for another one. A leading byte-order mark stays part of it.
std::optional<QString> FromUtf8(std::string_view text)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString result = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

// The QSettings key of an entry. QSettings escapes every other character in the file and
// gives it back, but takes '/' as the group separator and drops empty, leading or
// repeated ones, so names holding it (or empty ones) would alias other names; and it
// takes a [General] group for entries outside any group.
std::optional<QString> SettingsKey(std::string_view section, std::string_view entry)
{
    if (section.empty() || entry.empty() || section.find('/') != std::string_view::npos ||
        entry.find('/') != std::string_view::npos || section == "General")
        return std::nullopt;
    const auto group = FromUtf8(section);
    const auto name = FromUtf8(entry);
    if (!group || !name)
        return std::nullopt;
    return *group + u'/' + *name;
}

// Null when Qt cannot name the path exactly (it decodes file names as UTF-8), which
// would make it open another file.
std::optional<QString> QtPath(const fs::path& file)
{
    const QByteArray bytes(file.c_str(), static_cast<qsizetype>(file.native().size()));
    QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes)
        return std::nullopt;
    return name;
}

// --- values ---

std::optional<int> StoredInt(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;  // absent, or a list or typed value
    const QByteArray text = stored.toString().toUtf8();
    const char* end = text.constData() + text.size();
    int value = 0;
    const auto [stop, error] = std::from_chars(text.constData(), end, value);
    if (error != std::errc {} || stop != end)
        return std::nullopt;
    return value;
}

// --- files ---

enum class Kind { Missing, Regular, Other };

// What stands at the path once symbolic links are followed, and which file it is.
struct FileState {
    Kind kind = Kind::Missing;
    dev_t device = 0;
    ino_t inode = 0;
};

FileState Examine(const fs::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return {errno == ENOENT ? Kind::Missing : Kind::Other};
    return {S_ISREG(info.st_mode) ? Kind::Regular : Kind::Other, info.st_dev, info.st_ino};
}

// An empty file private to the user: QSaveFile keeps an existing file's mode but gives a
// new one the default. Follows a dangling link to create its target.
bool CreatePrivateFile(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, kFileMode);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void RemoveCreatedFile(const fs::path& file)
{
    std::error_code error;
    const fs::path target = fs::canonical(file, error);
    if (!error)
        fs::remove(target, error);
}

// QSettings keeps each file's entries in a process-wide cache, and after a failed write
// the cache still holds the new value as a change to write: later reads in this process
// would give it. Putting back what the file holds makes them read the file's value.
void ForgetValue(QSettings& settings, const QString& key, const QVariant& stored)
{
    if (stored.isValid())
        settings.setValue(key, stored);
    else
        settings.remove(key);  // an entry the file does not hold leaves nothing to write
}

}  // namespace

fs::path ProfilePath(std::string_view registryKey, std::string_view appName)
{
    const fs::path folder = VendorConfigFolder(registryKey);
    if (folder.empty() || appName.empty())
        return {};
    return folder / (std::string(appName) + kProfileExtension);
}

int ReadProfileInt(const fs::path& file, std::string_view section, std::string_view entry, int defaultValue) noexcept
{
    try {
        const auto key = SettingsKey(section, entry);
        const auto path = QtPath(file);
        // QSettings would block opening a named pipe, so only a regular file reaches it.
        if (!key || !path || Examine(file).kind != Kind::Regular)
            return defaultValue;
        const QSettings settings(*path, QSettings::IniFormat);
        // Lines it cannot parse set FormatError, yet every entry it could parse is there.
        return StoredInt(settings.value(*key)).value_or(defaultValue);
    } catch (const std::exception&) {
        return defaultValue;
    }
}

bool WriteProfileInt(const fs::path& file, std::string_view section, std::string_view entry, int value) noexcept
{
    try {
        const auto key = SettingsKey(section, entry);
        const auto path = QtPath(file);
        if (!key || !path || !file.has_filename())
            return false;
        FileState before = Examine(file);
        if (before.kind == Kind::Other)
            return false;
        const bool created = before.kind == Kind::Missing;
        if (created) {
            if (!MakePrivateFolders(file.parent_path()) || !CreatePrivateFile(file))
                return false;
            before = Examine(file);
        }

        bool written = false;
        {
            QSettings settings(*path, QSettings::IniFormat);
            const QVariant stored = settings.value(*key);
            const QString text = QString::number(value);
            // Rewriting would drop the file's comments: leave a file that holds the value.
            if (!created && stored.typeId() == QMetaType::QString && stored.toString() == text)
                return true;
            settings.setValue(*key, text);
            settings.sync();
            // status() keeps the first problem it met, so a FormatError from reading the
            // file hides a failed write. QSettings always saves through a new file renamed
            // over the target (QSaveFile, no direct-write fallback): the write went through
            // exactly when another file now stands there.
            const FileState after = Examine(file);
            written = settings.status() != QSettings::AccessError && after.kind == Kind::Regular &&
                      (after.device != before.device || after.inode != before.inode);
            if (!written)
                ForgetValue(settings, *key, stored);
        }
        if (!written && created)
            RemoveCreatedFile(file);
        return written;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace platform
