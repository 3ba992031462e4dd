#pragma once
// The per-user profile: whole-number settings in an INI file, grouped under [section]
// headers as entry=value lines.
//
// A file is understood only when it is valid UTF-8 (a leading byte-order mark is
// skipped) and every line is blank, a ';' or '#' comment, a [group] header or an
// entry=value line; blanks around entry names and values do not count, and a line may
// end in CR LF. Anything else, or a file above 1 MiB, is not understood: reading gives
// the default and writing replaces it whole. Group and entry names compare exactly.
// When an entry appears more than once in a group (or the group more than once), the
// last one wins, as with common INI readers.

#include <filesystem>
#include <string_view>

namespace platform {

// $XDG_CONFIG_HOME/<registryKey>/<appName>.conf, where XDG_CONFIG_HOME counts only as
// an absolute path and defaults to $HOME/.config (HOME too must be absolute). Empty
// when neither gives a base, or when appName is empty.
std::filesystem::path ProfilePath(std::string_view registryKey, std::string_view appName);

// The entry's value when the file, its group and the entry exist and the value is a
// 32-bit signed decimal integer (blanks around it allowed); otherwise defaultValue.
int ReadProfileInt(const std::filesystem::path& file, std::string_view section,
                   std::string_view entry, int defaultValue) noexcept;

// Sets the entry, keeping every other line of an understood file in place; adds the
// entry at the end of its group, or the group at the end of the file. Missing folders
// are created with mode 0700. The file (mode 0600) is written beside the target, synced
// and renamed over it, so an interrupted write leaves the old file whole. False, with
// nothing left behind, when it cannot be written or when a name cannot be stored: an
// empty name, one with control characters or invalid UTF-8, or an entry name that holds
// '=', has blanks around it or starts with '[', ';' or '#'.
bool WriteProfileInt(const std::filesystem::path& file, std::string_view section,
                     std::string_view entry, int value) noexcept;

}  // namespace platform
