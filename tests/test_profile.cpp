// The per-user profile file: where it lives, what reading makes of what people and other
// programs leave in it, and how writing keeps the rest of the file and fails cleanly.

#include "platform/system/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::ProfilePath;
using platform::ReadProfileInt;
using platform::WriteProfileInt;

// Any maker's and program's names: the layer knows nothing of the program's own.
constexpr const char* kRegistryKey = "Some Maker Ltd";
// The path is built from this name plus ".conf", so it must match kFileName below.
constexpr const char* kAppName = "SomeTool";
constexpr const char* kFileName = "SomeTool.conf";
constexpr const char* kSection = "Settings";
constexpr const char* kEntry = "QuietDisconnect";
// No test stores this number, so getting it back means that the default was used and not a value
// from the file.
constexpr int kDefault = -77;
constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kPrivateFolder = fs::perms::owner_all;

// Also the exact text a newly written file must have, so a change of spacing or line ends here
// changes what NewFileIsPrivateInPrivateFoldersAndHoldsExactlyTheDecimalText demands.
std::string Settings(const std::string& value)
{
    return "[Settings]\nQuietDisconnect=" + value + "\n";
}

// Sets (or, for nullptr, unsets) an environment variable and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        // Copied into a string before Set runs, as setenv may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        Set(value);
    }
    // An empty m_old means the variable was unset, which differs from set but empty, so it is
    // unset again.
    ~ScopedVariable() { Set(m_old ? m_old->c_str() : nullptr); }
    // A copy would put the old value back a second time, perhaps over a newer one.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const char* value) { value ? ::setenv(m_name, value, 1) : ::unsetenv(m_name); }
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(ProfilePathTest, ConfigHomeWhenAbsoluteThenHomeConfigThenNothing)
{
    const std::string underHome = "/home/u/.config/Some Maker Ltd/SomeTool.conf";
    struct Case {
        const char* configHome;  // nullptr: unset
        const char* home;
        std::string expected;
    };
    // An empty or relative XDG_CONFIG_HOME counts as unset and falls back to HOME. A relative HOME
    // is no use either, and with nothing left the path is empty rather than relative to the
    // current folder.
    const Case cases[] = {
        {"/xdg", "/home/u", "/xdg/Some Maker Ltd/SomeTool.conf"},
        {"relative/xdg", "/home/u", underHome},
        {"", "/home/u", underHome},
        {nullptr, "/home/u", underHome},
        {"relative/xdg", nullptr, ""},
        {nullptr, "relative/home", ""},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // A null pointer must not reach std::string, so unset variables are spelled out.
        SCOPED_TRACE(std::string(c.configHome ? c.configHome : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
        // Both variables are set or unset for every row, so the environment of whoever runs the
        // test has no influence. They are put back at the end of each pass.
        const ScopedVariable configHome("XDG_CONFIG_HOME", c.configHome);
        const ScopedVariable home("HOME", c.home);
        EXPECT_EQ(ProfilePath(kRegistryKey, kAppName), fs::path(c.expected));
        // Without an application name there is no file to name, whatever the folders are.
        EXPECT_EQ(ProfilePath(kRegistryKey, ""), fs::path());
    }
}

// A scratch folder per test. QSettings caches each file's entries in the process, keyed
// by path, and trusts the cache while the file's size and time stamp look unchanged, so
// every case that puts content of its own gets a file of its own.
class ProfileTest : public ::testing::Test {
protected:
    fs::path root;

    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the name it chose over
        // the X's.
        char pattern[] = "/tmp/halvex-profile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        // ReadOnlyFolderFailsTheWriteAndKeepsTheOldFileAndValue takes away the right to write
        // here, and deleting the entries needs it back.
        fs::permissions(root, fs::perms::owner_all);
        fs::remove_all(root);
    }

    fs::path CaseFile(std::size_t index) const { return root / ("case" + std::to_string(index) + ".conf"); }
    // Binary mode keeps CR LF, NUL and other bytes as given. The temporary stream closes at the
    // end of the statement, so the content is written out before the next step reads it.
    static void Put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    // Reads the bytes past QSettings and its cache. A missing file gives an empty string, just
    // like an empty one.
    static std::string Contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Sorted because a folder is listed in no fixed order. Hidden files are included, so a
    // forgotten lock or temporary file shows up.
    static std::vector<std::string> Names(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A set, since a save may put groups and entries in another order. It does not tell which
    // group a line stood in or how often it occurred.
    static std::set<std::string> Lines(const std::string& text)
    {
        std::set<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.insert(line);
        return lines;
    }
    static int Read(const fs::path& path) { return ReadProfileInt(path, kSection, kEntry, kDefault); }
    static bool Write(const fs::path& path, int value) { return WriteProfileInt(path, kSection, kEntry, value); }
};

TEST_F(ProfileTest, ReadGivesTheValueOnlyWhenItIsA32BitDecimal)
{
    struct Case {
        const char* label;
        // A string with its own length, so the garbage row can hold NUL bytes: the s suffix on its
        // literal keeps them, where a plain literal would end at the first.
        std::optional<std::string> contents;  // nullopt: no file
        int expected;
    };
    // The number must fill the whole value and fit an int: 2147483648, one above INT_MAX, gives
    // the default and does not wrap round to INT_MIN. Of duplicates the last one decides even if
    // it is invalid: 1 followed by x gives the default, not 1. A repeated group continues the
    // first, so 1 and then 3 in Settings give 3, whatever Other holds between them.
    const Case cases[] = {
        {"missing file", std::nullopt, kDefault},
        {"empty file", "", kDefault},
        {"missing group", "[Other]\nA=1\n", kDefault},
        {"entry only in another group", "[Other]\nQuietDisconnect=1\n[Settings]\nA=2\n", kDefault},
        {"group name case differs", "[settings]\nQuietDisconnect=1\n", kDefault},
        {"entry name case differs", "[Settings]\nquietdisconnect=1\n", kDefault},
        {"value 1", Settings("1"), 1},
        {"negative", Settings("-3"), -3},
        {"blanks around name and value", "[Settings]\n  QuietDisconnect =  42 \t\n", 42},
        {"no final line end", "[Settings]\nQuietDisconnect=5", 5},
        {"CR LF line ends", "[Settings]\r\nQuietDisconnect=6\r\n", 6},
        {"byte-order mark", "\xEF\xBB\xBF" + Settings("8"), 8},
        {"largest", Settings("2147483647"), INT_MAX},
        {"smallest", Settings("-2147483648"), INT_MIN},
        {"letters", Settings("abc"), kDefault},
        {"just above range", Settings("2147483648"), kDefault},
        {"just below range", Settings("-2147483649"), kDefault},
        {"far out of range", Settings("99999999999"), kDefault},
        {"empty value", Settings(""), kDefault},
        {"fraction", Settings("1.5"), kDefault},
        {"hexadecimal", Settings("0x10"), kDefault},
        {"plus sign", Settings("+5"), kDefault},
        {"two numbers", Settings("1 2"), kDefault},
        {"a list", Settings("1, 2"), kDefault},
        {"last duplicate wins", "[Settings]\nQuietDisconnect=1\nQuietDisconnect=2\n", 2},
        {"last duplicate wins across a repeated group",
         "[Settings]\nQuietDisconnect=1\n[Other]\nQuietDisconnect=9\n"
         "[Settings]\nQuietDisconnect=3\n",
         3},
        {"invalid last duplicate", "[Settings]\nQuietDisconnect=1\nQuietDisconnect=x\n", kDefault},
        {"binary garbage",
         "\x7f"
         "ELF\x02\x01\x01\0\0\0\x03\0>\0"s,
         kDefault},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        const fs::path file = CaseFile(i);
        if (c.contents)
            Put(file, *c.contents);
        EXPECT_EQ(Read(file), c.expected);
    }
}

// Settings files as people, dotfile managers and other programs leave them: the value is
// read whatever else the file holds, writing the value it already holds leaves the file
// as it is, and a save keeps the other groups and entries, the file's mode and its link.
TEST_F(ProfileTest, SettingsFilesGiveTheirValueAndKeepTheRestAcrossASave)
{
    // Differs from every value the cases hold, so this write cannot be skipped as already stored.
    constexpr int kNewValue = 6;
    // Differs from the mode of a new file, kPrivateFile, so a save that replaces the file without
    // carrying its mode over is noticed.
    constexpr fs::perms kOwnMode = kPrivateFile | fs::perms::group_read;
    constexpr int kManyKeys = 2000;
    constexpr std::size_t kLongValue = 2000;
    // 2 MiB of comment plus 2000 entries of 2000 characters, some 4 MB, make a file of over 6 MB.
    constexpr std::size_t kBigComment = std::size_t {2} << 20;

    // Serves both as the file's text and as the list of lines to keep, so every one of the entries
    // is checked after the save. The letters run from a to z and start again, K26 having the same
    // value as K0.
    std::vector<std::string> manyKeys = {"[Other]"};
    for (int k = 0; k < kManyKeys; ++k)
        manyKeys.push_back("K" + std::to_string(k) + "=" + std::string(kLongValue, static_cast<char>('a' + k % 26)));
    std::string manyKeysText;
    for (const auto& line : manyKeys)
        manyKeysText += line + "\n";

    struct Case {
        const char* label;
        std::string contents;
        int expected;
        // Comments and lines that are neither a group nor an entry are left out of these lists: a
        // save that changes the value need not keep them.
        std::vector<std::string> kept;  // lines that a save must keep (in any order)
        bool viaLink = false;           // the settings file is a symbolic link to the real one
    };
    const Case cases[] = {
        {"other groups and comments",
         "; written by hand\n[Other]\nQuietDisconnect=5\nKeep=a b\n\n"
         "[Settings]\n; why\nA=1\nQuietDisconnect = 1\nB=2\n",
         1,
         {"[Other]", "QuietDisconnect=5", "Keep=a b", "A=1", "B=2"}},
        {"Latin-1 byte in a comment",
         "[Settings]\n; caf\xE9 au lait\nQuietDisconnect=1\n[Other]\nA=1\n",
         1,
         {"[Other]", "A=1"}},
        {"form feeds", "; page one\f\n\f\n[Settings]\nQuietDisconnect=1\n[Other]\nA=1\n", 1, {"[Other]", "A=1"}},
        {"lines the reader does not understand",
         "# note\n[Other]\nA=1\njust words\n[Broken\nB=2\n[Settings]\nno equals sign\n"
         "QuietDisconnect=1\n",
         1,
         {"[Other]", "A=1", "B=2"}},
        {"value that is not an integer",
         "[Settings]\nQuietDisconnect=yes\nA=1\n[Other]\nB=2\n",
         kDefault,
         {"A=1", "[Other]", "B=2"}},
        {"several megabytes",
         "; " + std::string(kBigComment, 'c') + "\n" + manyKeysText + "\n[Settings]\nQuietDisconnect=1\n", 1, manyKeys},
        {"symbolic link to the real file",
         "[Settings]\nQuietDisconnect=1\n[Other]\nA=1\n",
         1,
         {"[Other]", "A=1"},
         true},
    };

    // Grows with each case, because the files of earlier cases stay in the folder and are listed
    // again.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        const fs::path file = CaseFile(i);
        fs::path real = file;
        names.push_back(file.filename().string());
        if (c.viaLink) {
            real = root / ("real" + std::to_string(i) + ".conf");
            // The target is a bare file name, which is resolved from the link's own folder. The
            // link dangles until Put creates the real file.
            fs::create_symlink(real.filename(), file);
            names.push_back(real.filename().string());
        }
        Put(real, c.contents);
        // Set after Put, as a newly created file gets its mode from the umask.
        fs::permissions(real, kOwnMode);

        EXPECT_EQ(Read(file), c.expected);
        // The row without a valid integer has no held value to write back; writing kDefault there
        // would be a real change.
        if (c.expected != kDefault) {
            ASSERT_TRUE(Write(file, c.expected));
            // Compares every byte, comments and the blanks around the equals sign included, which
            // a rewrite through QSettings would not preserve.
            EXPECT_EQ(Contents(real), c.contents) << "rewritten although it held the value";
        }

        ASSERT_TRUE(Write(file, kNewValue));
        EXPECT_EQ(Read(file), kNewValue);
        const std::set<std::string> after = Lines(Contents(real));
        EXPECT_TRUE(after.contains("QuietDisconnect=" + std::to_string(kNewValue)));
        // The message is cut to 40 characters because some lines are over 2000 long.
        for (const auto& kept : c.kept)
            EXPECT_TRUE(after.contains(kept)) << "lost: " << kept.substr(0, 40);
        EXPECT_EQ(fs::status(real).permissions(), kOwnMode);
        // A save that renames a new file over the path would turn the link into a plain file and
        // leave the real one with the old value.
        EXPECT_EQ(fs::is_symlink(file), c.viaLink);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Names(root), names) << "a lock or temporary file was left behind";
    }
}

TEST_F(ProfileTest, NewFileIsPrivateInPrivateFoldersAndHoldsExactlyTheDecimalText)
{
    const int values[] = {INT_MIN, -3, 0, 1, INT_MAX};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(values[i]);
        // A folder of its own for each value, so every write has to create two levels, and both
        // must come out private.
        const fs::path top = root / ("new" + std::to_string(i));
        const fs::path file = top / "b" / kFileName;
        ASSERT_TRUE(Write(file, values[i]));
        EXPECT_EQ(Contents(file), Settings(std::to_string(values[i])));
        EXPECT_EQ(Read(file), values[i]);
        EXPECT_EQ(fs::status(top).permissions(), kPrivateFolder);
        EXPECT_EQ(fs::status(top / "b").permissions(), kPrivateFolder);
        EXPECT_EQ(fs::status(file).permissions(), kPrivateFile);
        EXPECT_EQ(Names(file.parent_path()), std::vector<std::string> {kFileName});
    }
}

// Nothing but a regular file (after links) is opened: QSettings would block on a named
// pipe. Writing leaves whatever stands there alone.
TEST_F(ProfileTest, SomethingOtherThanAFileInItsPlaceGivesTheDefaultAndIsLeftAlone)
{
    const fs::path folder = root / "folder.conf";
    const fs::path pipe = root / "pipe.conf";
    const fs::path linkToPipe = root / "link.conf";
    const fs::path blocker = root / "blocker";
    fs::create_directory(folder);
    // Opening a pipe to read waits for a writer, so code that opens it would hang this test rather
    // than fail it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), S_IRUSR | S_IWUSR), 0);
    fs::create_symlink(pipe.filename(), linkToPipe);
    Put(blocker, "x");

    // The last place lies beneath a regular file, so neither the file nor its folder can be
    // created.
    for (const fs::path& place : {folder, pipe, linkToPipe, blocker / kFileName}) {
        SCOPED_TRACE(place.string());
        EXPECT_EQ(Read(place), kDefault);
        EXPECT_FALSE(Write(place, 1));
    }
    EXPECT_TRUE(fs::is_empty(folder));
    // symlink_status does not follow links, so this sees what stands at the path itself.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    EXPECT_TRUE(fs::is_symlink(linkToPipe));
    EXPECT_EQ(Contents(blocker), "x");
    EXPECT_EQ(Names(root), (std::vector<std::string> {"blocker", "folder.conf", "link.conf", "pipe.conf"}));
}

// Root writes into any folder, so the write runs in a child that has become an ordinary
// user owning the file and its read-only folder. A line the reader does not understand in
// the entry's group matters: QSettings then reports that, not the failed write, as status.
TEST_F(ProfileTest, ReadOnlyFolderFailsTheWriteAndKeepsTheOldFileAndValue)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    constexpr uid_t kNobody = 65534;
    // The values are 0 and the write below stores 1, so the file and a later read can tell whether
    // anything of it stuck.
    const std::string cases[] = {
        Settings("0") + "[Other]\nA=1\n",
        "[Settings]\n# note\nQuietDisconnect=0\n[Other]\nA=1\n",
    };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Put(CaseFile(i), cases[i]);
        // The user owns the files, so what stops the write is the folder, where no new file can be
        // made.
        ASSERT_EQ(::chown(CaseFile(i).c_str(), kNobody, kNobody), 0);
        names.push_back(CaseFile(i).filename().string());
    }
    ASSERT_EQ(::chown(root.c_str(), kNobody, kNobody), 0);
    // Reading and searching stay allowed for everyone, so the child can still read its file and
    // list the folder.
    fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i]);
        const fs::path file = CaseFile(i);
        // The statement runs in a child process, so this one stays root for the next case and for
        // TearDown. The group is changed first, as after setuid the child may no longer do it.
        // Exit code 9 means it could not become the user, 1 that the write claimed success, 2 that
        // the file changed, 3 that the read gave something other than 0, and 4 that the folder's
        // listing changed.
        EXPECT_EXIT(
            {
                if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                    std::_Exit(9);
                if (Write(file, 1))
                    std::_Exit(1);
                if (Contents(file) != cases[i])
                    std::_Exit(2);
                if (Read(file) != 0)  // not the value that was never stored
                    std::_Exit(3);
                std::_Exit(Names(root) == names ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ProfileTest, NamesTheFileCannotGiveBackAreRefused)
{
    const fs::path file = root / kFileName;
    Put(file, Settings("1"));
    // '/' separates groups in QSettings keys and outer or repeated ones fold away, so
    // these would reach Settings/QuietDisconnect or alias other names; [General] holds
    // the entries outside any group.
    const std::pair<std::string, std::string> refused[] = {
        {"", kEntry},
        {kSection, ""},
        {"/Settings", kEntry},
        {kSection, "QuietDisconnect/"},
        {"Set/tings", kEntry},
        {kSection, "Quiet/Disconnect"},
        {"\xFF", kEntry},
        {kSection, "Quiet\xC3"},
        {kSection, "\xED\xA0\x80"},
        {"General", kEntry},
    };
    // The names with high bytes are not valid UTF-8: a byte that occurs in no character, a
    // character cut short and an encoded surrogate. Converting them would lose the difference
    // between names. The file holds 1, so a read whose name folded to Settings/QuietDisconnect
    // would give 1 and not the default.
    for (const auto& [section, entry] : refused) {
        SCOPED_TRACE(section + " / " + entry);
        EXPECT_EQ(ReadProfileInt(file, section, entry, kDefault), kDefault);
        EXPECT_FALSE(WriteProfileInt(file, section, entry, 2));
    }
    EXPECT_EQ(Contents(file), Settings("1"));
    // A path that ends in a slash names no file.
    EXPECT_FALSE(Write(root / "", 1));

    // Names with characters the file format gives a meaning to are escaped and come back.
    const std::pair<std::string, std::string> unusual[] = {
        {" odd ] [group=;# ", "=; [#\t\r\n\\ \xC3\xA9"},
        {kSection, "\xF0\x9F\x94\xAC"},
        {"\xEF\xBB\xBF"
         "Settings",
         kEntry},
    };
    // All are written before the first is read back, each with its index as value, so a name that
    // aliased another would return the wrong number.
    for (std::size_t i = 0; i < std::size(unusual); ++i)
        ASSERT_TRUE(WriteProfileInt(file, unusual[i].first, unusual[i].second, static_cast<int>(i)));
    for (std::size_t i = 0; i < std::size(unusual); ++i)
        EXPECT_EQ(ReadProfileInt(file, unusual[i].first, unusual[i].second, kDefault), static_cast<int>(i));
    // The name with a byte-order mark before Settings was given 2. The plain entry still holding 1
    // shows that the mark was not dropped.
    EXPECT_EQ(Read(file), 1);
}

TEST_F(ProfileTest, EachApplicationNameHasItsOwnFile)
{
    // Sends the paths into the scratch folder, away from the user's own settings. root is
    // absolute, as ProfilePath requires.
    const ScopedVariable configHome("XDG_CONFIG_HOME", root.c_str());
    const fs::path mine = ProfilePath(kRegistryKey, kAppName);
    const fs::path renamed = ProfilePath(kRegistryKey, "SomeToolRenamed");
    EXPECT_EQ(renamed, root / kRegistryKey / "SomeToolRenamed.conf");
    ASSERT_TRUE(WriteProfileInt(mine, kSection, kEntry, 1));
    // The same section and entry as above with another value: if the two names shared a file, both
    // reads below would give 2.
    ASSERT_TRUE(WriteProfileInt(renamed, kSection, kEntry, 2));
    EXPECT_EQ(ReadProfileInt(mine, kSection, kEntry, kDefault), 1);
    EXPECT_EQ(ReadProfileInt(renamed, kSection, kEntry, kDefault), 2);
    EXPECT_EQ(Names(root / kRegistryKey), (std::vector<std::string> {kFileName, "SomeToolRenamed.conf"}));
}

}  // namespace
