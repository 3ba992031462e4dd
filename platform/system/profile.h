#pragma once
// The per-user profile: whole-number settings in an INI file, grouped under [section]
// headers as entry=value lines, read and written with QSettings (INI format).
//
// The file is the user's: whatever else it holds (other groups and entries, lines the
// reader does not understand, bytes in any encoding) does not stop the entry from being
// read, and other groups and entries survive a write. A write that changes the value
// rewrites the file the way QSettings writes INI: comments and lines without '=' go,
// groups and entries are sorted, quotes are dropped, an unquoted value ends at ';', and
// bytes that are not UTF-8 are lost. Group and entry names compare exactly; when an
// entry appears more than once, the last one wins.

#include <filesystem>
#include <string_view>

namespace platform {

// <configuration folder>/<registryKey>/<appName>.conf (see config_folder.h). Empty when
// there is no configuration folder, or when registryKey or appName is empty.
std::filesystem::path ProfilePath(std::string_view registryKey, std::string_view appName);

// The entry's value when the file (after symbolic links) is a regular file holding the
// entry and the value is a 32-bit signed decimal integer (blanks around it allowed);
// otherwise defaultValue. Anything else in the file's place (a folder, a named pipe)
// gives defaultValue without being opened.
int ReadProfileInt(const std::filesystem::path& file, std::string_view section, std::string_view entry,
                   int defaultValue) noexcept;

// Stores the value as its decimal text. A file that already holds exactly that text is
// left untouched (rewriting it would drop its comments). Otherwise the whole file is
// rewritten beside its target and renamed over it, so a failed or interrupted write
// leaves the old file whole; a symbolic link is written through and stays a link.
// Missing folders are created with mode 0700 and a new file with mode 0600; an existing
// file keeps its mode. False when the file cannot be written, when something other than
// a regular file stands in its place, or when a name cannot be stored: an empty name,
// one holding '/' (the group separator) or one that is not valid UTF-8.
bool WriteProfileInt(const std::filesystem::path& file, std::string_view section, std::string_view entry,
                     int value) noexcept;

}  // namespace platform
