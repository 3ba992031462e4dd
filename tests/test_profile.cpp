// The per-user profile file: where it lives, what reading makes of any content, and how
// writing keeps the rest of the file and never leaves a half-written one behind.

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::ProfilePath;
using platform::ReadProfileInt;
using platform::WriteProfileInt;

constexpr const char* kRegistryKey = "Halvex Zorizerezer";
constexpr const char* kAppName = "HalvexTerm";
constexpr const char* kFileName = "HalvexTerm.conf";
constexpr const char* kSection = "Settings";
constexpr const char* kEntry = "QuietDisconnect";
constexpr int kDefault = -77;
constexpr std::size_t kOverSizeLimit = (std::size_t{1} << 20) + 1;
constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kPrivateFolder = fs::perms::owner_all;
constexpr fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec;

std::string Settings(const std::string& value)
{
    return "[Settings]\nQuietDisconnect=" + value + "\n";
}

// Sets (or, for nullptr, unsets) an environment variable and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        Set(value);
    }
    ~ScopedVariable() { Set(m_old ? m_old->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const char* value) { value ? ::setenv(m_name, value, 1) : ::unsetenv(m_name); }
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(ProfilePathTest, ConfigHomeWhenAbsoluteThenHomeConfigThenNothing)
{
    const std::string underHome = "/home/u/.config/Halvex Zorizerezer/HalvexTerm.conf";
    struct Case {
        const char* configHome;  // nullptr: unset
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/xdg", "/home/u", "/xdg/Halvex Zorizerezer/HalvexTerm.conf"},
        {"relative/xdg", "/home/u", underHome},
        {"", "/home/u", underHome},
        {nullptr, "/home/u", underHome},
        {"relative/xdg", nullptr, ""},
        {nullptr, "relative/home", ""},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.configHome ? c.configHome : "(unset)") + " / " +
                     (c.home ? c.home : "(unset)"));
        const ScopedVariable configHome("XDG_CONFIG_HOME", c.configHome);
        const ScopedVariable home("HOME", c.home);
        EXPECT_EQ(ProfilePath(kRegistryKey, kAppName), fs::path(c.expected));
        EXPECT_EQ(ProfilePath(kRegistryKey, ""), fs::path());
    }
}

// A scratch folder per test, holding the profile file under test.
class ProfileTest : public ::testing::Test {
protected:
    fs::path root;
    fs::path file;

    void SetUp() override
    {
        char pattern[] = "/tmp/halvex-profile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        file = root / kFileName;
    }
    void TearDown() override
    {
        fs::permissions(root, fs::perms::owner_all);
        fs::remove_all(root);
    }

    static void Put(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    static std::vector<std::string> Names(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    int Read(const char* entry = kEntry) const
    {
        return ReadProfileInt(file, kSection, entry, kDefault);
    }
};

TEST_F(ProfileTest, ReadGivesTheValueOnlyForAWholeDecimalInAnUnderstoodFile)
{
    struct Case {
        const char* label;
        std::optional<std::string> contents;  // nullopt: no file
        int expected;
    };
    const Case cases[] = {
        {"missing file", std::nullopt, kDefault},
        {"empty file", "", kDefault},
        {"missing group", "[Other]\nA=1\n", kDefault},
        {"entry only in another group", "[Other]\nQuietDisconnect=1\n[Settings]\nA=2\n", kDefault},
        {"entry before any group", "QuietDisconnect=1\n[Settings]\n", kDefault},
        {"value 1", Settings("1"), 1},
        {"value 7 among comments and other groups",
         "; profile\n[Other]\nQuietDisconnect=3\n\n"
         "[Settings]\n# note\nA=x\nQuietDisconnect=7\nB=y\n",
         7},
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
        {"two numbers", Settings("1 2"), kDefault},
        {"group name case differs", "[settings]\nQuietDisconnect=1\n", kDefault},
        {"entry name case differs", "[Settings]\nquietdisconnect=1\n", kDefault},
        {"last duplicate wins", "[Settings]\nQuietDisconnect=1\nQuietDisconnect=2\n", 2},
        {"last duplicate wins across a repeated group",
         "[Settings]\nQuietDisconnect=1\n[Other]\nQuietDisconnect=9\n"
         "[Settings]\nQuietDisconnect=3\n",
         3},
        {"invalid last duplicate", "[Settings]\nQuietDisconnect=1\nQuietDisconnect=x\n", kDefault},
        {"binary garbage", "\x7f" "ELF\x02\x01\x01\0\0\0\x03\0>\0"s, kDefault},
        {"NUL after valid lines", Settings("1") + "\0"s, kDefault},
        {"invalid UTF-8", Settings("1") + "Name=\xC0\xAF\n", kDefault},
        {"UTF-8 surrogate", Settings("1") + "Name=\xED\xA0\x80\n", kDefault},
        {"valid UTF-8 elsewhere", Settings("1") + "Name=\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\xAC\n", 1},
        {"truncated in a header", Settings("1") + "[Oth", kDefault},
        {"truncated in an entry name", "[Settings]\nQuietDisc", kDefault},
        {"truncated after '='", "[Settings]\nQuietDisconnect=", kDefault},
        {"larger than 1 MiB", Settings("4") + std::string(kOverSizeLimit, '\n'), kDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(file);
        if (c.contents)
            Put(file, *c.contents);
        EXPECT_EQ(Read(), c.expected);
    }
}

TEST_F(ProfileTest, ReadingAFolderOrNamedPipeGivesTheDefaultWithoutBlocking)
{
    fs::create_directory(file);
    EXPECT_EQ(Read(), kDefault);
    const fs::path pipe = root / "pipe.conf";
    ASSERT_EQ(::mkfifo(pipe.c_str(), S_IRUSR | S_IWUSR), 0);
    EXPECT_EQ(ReadProfileInt(pipe, kSection, kEntry, kDefault), kDefault);
}

TEST_F(ProfileTest, WriteCreatesMissingFoldersForTheUserOnly)
{
    const fs::path nested = root / "a" / "b" / kFileName;
    ASSERT_TRUE(WriteProfileInt(nested, kSection, kEntry, 1));
    EXPECT_EQ(Contents(nested), Settings("1"));
    EXPECT_EQ(fs::status(root / "a").permissions(), kPrivateFolder);
    EXPECT_EQ(fs::status(root / "a" / "b").permissions(), kPrivateFolder);
    EXPECT_EQ(fs::status(nested).permissions(), kPrivateFile);
    EXPECT_EQ(Names(nested.parent_path()), std::vector<std::string>{kFileName});
}

TEST_F(ProfileTest, WriteChangesOnlyItsEntryAndLeavesNoTemporaryFile)
{
    struct Case {
        const char* label;
        std::string before;
        int value;
        std::string after;
    };
    const Case cases[] = {
        {"replaces the entry in place",
         "; profile\n[Other]\nQuietDisconnect=5\nKeep = a b\n\n"
         "[Settings]\n# why\nA=1\nQuietDisconnect=0\nB=2\n",
         1,
         "; profile\n[Other]\nQuietDisconnect=5\nKeep = a b\n\n"
         "[Settings]\n# why\nA=1\nQuietDisconnect=1\nB=2\n"},
        {"adds the entry after the group's last entry",
         "[Settings]\nA=1\n\n; about Other\n[Other]\nB=2\n", 1,
         "[Settings]\nA=1\nQuietDisconnect=1\n\n; about Other\n[Other]\nB=2\n"},
        {"adds the group at the end, set apart", "[Other]\nB=2\n", -3,
         "[Other]\nB=2\n\n[Settings]\nQuietDisconnect=-3\n"},
        {"adds no second blank line", "[Other]\nB=2\n\n", 1, "[Other]\nB=2\n\n" + Settings("1")},
        {"changes the duplicate that reading uses",
         "[Settings]\nQuietDisconnect=1\n[Other]\n[Settings]\nQuietDisconnect=2\n", 7,
         "[Settings]\nQuietDisconnect=1\n[Other]\n[Settings]\nQuietDisconnect=7\n"},
        {"adds to the group's last appearance", "[Settings]\nA=1\n[Other]\n[Settings]\nB=2\n", 1,
         "[Settings]\nA=1\n[Other]\n[Settings]\nB=2\nQuietDisconnect=1\n"},
        {"keeps other entries with any value", "[Settings]\nOdd=abc\n", 1,
         "[Settings]\nOdd=abc\nQuietDisconnect=1\n"},
        {"ends a last line that had no line end", "[Settings]\nA=1", 1,
         "[Settings]\nA=1\nQuietDisconnect=1\n"},
        {"empty file, smallest value", "", INT_MIN, Settings("-2147483648")},
        {"largest value", Settings("0"), INT_MAX, Settings("2147483647")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Put(file, c.before);
        ASSERT_TRUE(WriteProfileInt(file, kSection, kEntry, c.value));
        EXPECT_EQ(Contents(file), c.after);
        EXPECT_EQ(Read(), c.value);
        EXPECT_EQ(fs::status(file).permissions(), kPrivateFile);
        EXPECT_EQ(Names(root), std::vector<std::string>{kFileName});
    }
}

TEST_F(ProfileTest, WriteReplacesAFileItDoesNotUnderstandWhole)
{
    const std::string cases[] = {
        "\x7f" "ELF\x02\x01\x01\0\0\0\x03\0>\0"s,
        Settings("0") + "\0"s,
        Settings("0") + "Name=\xFF\n",
        Settings("0") + "just words\n",
        "[Settings\nQuietDisconnect=0\n",
        "[]\nQuietDisconnect=0\n",
        Settings("0") + "=1\n",
        Settings("0") + "A=1\rB=2\n",
        Settings("0") + std::string(kOverSizeLimit, '\n'),
    };
    for (const auto& before : cases) {
        SCOPED_TRACE(before.substr(0, 40));
        Put(file, before);
        ASSERT_TRUE(WriteProfileInt(file, kSection, kEntry, 1));
        EXPECT_EQ(Contents(file), Settings("1"));
    }
}

TEST_F(ProfileTest, WriteReplacesATargetItCannotRead)
{
    ASSERT_EQ(::mkfifo(file.c_str(), S_IRUSR | S_IWUSR), 0);
    ASSERT_TRUE(WriteProfileInt(file, kSection, kEntry, 1));
    EXPECT_EQ(Contents(file), Settings("1"));

    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    Put(file, Settings("0") + "Other=2\n");
    fs::permissions(file, fs::perms::none);
    ASSERT_TRUE(WriteProfileInt(file, kSection, kEntry, 3));
    EXPECT_EQ(Contents(file), Settings("3"));
    EXPECT_EQ(fs::status(file).permissions(), kPrivateFile);
}

TEST_F(ProfileTest, FailedWriteReturnsFalseAndLeavesEverythingAsItWas)
{
    const fs::path blocker = root / "blocker";
    Put(blocker, "x");
    EXPECT_FALSE(WriteProfileInt(blocker / "sub" / kFileName, kSection, kEntry, 1));
    EXPECT_FALSE(WriteProfileInt(blocker / kFileName, kSection, kEntry, 1));
    EXPECT_EQ(Contents(blocker), "x");

    // A folder in the target's place fails only at the rename, after the temporary file
    // has been written.
    fs::create_directory(file);
    EXPECT_FALSE(WriteProfileInt(file, kSection, kEntry, 1));
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_TRUE(fs::is_empty(file));
    EXPECT_EQ(Names(root), (std::vector<std::string>{kFileName, "blocker"}));
}

TEST_F(ProfileTest, ReadOnlyFolderFailsTheWriteAndKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    const std::string old = Settings("0") + "Other=2\n";
    Put(file, old);
    fs::permissions(root, kReadOnlyFolder);
    EXPECT_FALSE(WriteProfileInt(file, kSection, kEntry, 1));
    EXPECT_EQ(Contents(file), old);
    EXPECT_EQ(Names(root), std::vector<std::string>{kFileName});
}

TEST_F(ProfileTest, NamesTheFileCannotGiveBackAreRefused)
{
    const std::pair<std::string, std::string> refused[] = {
        {"", kEntry},          {kSection, ""},          {"Set\ntings", kEntry},
        {"\xFF", kEntry},      {kSection, "Quiet\r"},   {kSection, "A=B"},
        {kSection, " Quiet"},  {kSection, "Quiet\t"},   {kSection, "[Quiet"},
        {kSection, ";Quiet"},  {kSection, "#Quiet"},
    };
    for (const auto& [section, entry] : refused) {
        SCOPED_TRACE(section + " / " + entry);
        EXPECT_FALSE(WriteProfileInt(file, section, entry, 1));
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_FALSE(WriteProfileInt(root / "", kSection, kEntry, 1));

    // Unusual names that the file does give back are written.
    ASSERT_TRUE(WriteProfileInt(file, " odd ] group ", "inner blank", 4));
    EXPECT_EQ(ReadProfileInt(file, " odd ] group ", "inner blank", kDefault), 4);
}

TEST_F(ProfileTest, AnyBytesReadSafelyAndWritesReadBack)
{
    // Files built from the profile's own lines and then often damaged reach deeper into
    // the parser than uniform noise.
    const std::string lines[] = {"[Settings]",  "[Other]",           " QuietDisconnect = -3 ",
                                 "Second=x",    "QuietDisconnect=7", "QuietDisconnect=2147483648",
                                 "; note",      "# \xC3\xA9",        "QuietDisconnect=",
                                 ""};
    const std::string lineEnds[] = {"\n", "\r\n"};
    constexpr int kRounds = 200;
    constexpr int kMaxLines = 12;
    constexpr int kDamageOneIn = 2;
    std::mt19937 random(20240611);
    const auto pick = [&random](std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random);
    };

    for (int round = 1; round <= kRounds; ++round) {
        std::string bytes;
        for (std::size_t n = pick(0, kMaxLines); n > 0; --n)
            bytes += lines[pick(0, std::size(lines) - 1)] + lineEnds[pick(0, 1)];
        if (!bytes.empty() && pick(1, kDamageOneIn) == 1) {
            const std::size_t at = pick(0, bytes.size() - 1);
            if (pick(0, 1) == 0)
                bytes.resize(at);
            else
                bytes[at] = static_cast<char>(pick(0, UCHAR_MAX));
        }
        SCOPED_TRACE(::testing::PrintToString(bytes));
        Put(file, bytes);
        // Writing another entry keeps what an understood file held, and an ununderstood
        // file read as the default before and holds nothing of it afterwards.
        const int before = Read();
        ASSERT_TRUE(WriteProfileInt(file, kSection, "Second", -round));
        ASSERT_EQ(Read(), before);
        ASSERT_TRUE(WriteProfileInt(file, kSection, kEntry, round));
        ASSERT_EQ(Read(), round);
        ASSERT_EQ(Read("Second"), -round);
    }
}

TEST_F(ProfileTest, EachApplicationNameHasItsOwnFile)
{
    const ScopedVariable configHome("XDG_CONFIG_HOME", root.c_str());
    const fs::path mine = ProfilePath(kRegistryKey, kAppName);
    const fs::path renamed = ProfilePath(kRegistryKey, "RenamedTerm");
    EXPECT_EQ(renamed, root / kRegistryKey / "RenamedTerm.conf");
    ASSERT_TRUE(WriteProfileInt(mine, kSection, kEntry, 1));
    ASSERT_TRUE(WriteProfileInt(renamed, kSection, kEntry, 2));
    EXPECT_EQ(ReadProfileInt(mine, kSection, kEntry, kDefault), 1);
    EXPECT_EQ(ReadProfileInt(renamed, kSection, kEntry, kDefault), 2);
    EXPECT_EQ(Names(root / kRegistryKey),
              (std::vector<std::string>{kFileName, "RenamedTerm.conf"}));
}

}  // namespace
