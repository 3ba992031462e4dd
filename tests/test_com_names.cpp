// COM names against a fake /sys and /dev and a ports folder of the test's own.

#include "platform/com_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using platform::ComNameSource;

class ComNamesTest : public ::testing::Test {
protected:
    fs::path root;
    ComNameSource source;

    void SetUp() override
    {
        char pattern[] = "/tmp/halvex-com-XXXXXX";
        root = mkdtemp(pattern);
        source.sysRoot = root / "sys";
        source.devRoot = root / "dev";
        source.portsFolder = root / "ports";
        for (const auto& folder : {source.devRoot, source.portsFolder})
            fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(root); }

    // A device node in the fake /dev: a link to a real character device.
    void Device(const std::string& name, const fs::path& real = "/dev/null")
    {
        fs::create_symlink(real, source.devRoot / name);
    }
    void Uart(const std::string& name, const std::string& type)
    {
        fs::create_directories(source.sysRoot / "class/tty" / name);
        std::ofstream(source.sysRoot / "class/tty" / name / "type") << type << "\n";
    }
    void PortLink(const std::string& name, const fs::path& target)
    {
        fs::create_symlink(target, source.portsFolder / name);
    }
};

TEST_F(ComNamesTest, DetectedDevicesAndFolderEntriesGiveOneNamePerNumberInOrder)
{
    Device("ttyS0");  // UART present: COM1
    Uart("ttyS0", "4");
    Device("ttyS1");  // no UART behind the node
    Uart("ttyS1", "0");
    Device("ttyS2");                                  // no sysfs entry at all
    Device("ttyUSB0");                                // COM33, named again by the folder
    Device("ttyUSB3");                                // COM36
    Device("ttyACM1");                                // COM66
    Device("ttyUSB32");                               // beyond the 32 of a family
    std::ofstream(source.devRoot / "ttyUSB5") << "";  // a plain file is no device

    PortLink("COM7", "/dev/null");
    PortLink("com12", "/dev/null");
    PortLink("COM33", "/dev/zero");
    PortLink("COM", "/dev/null");
    PortLink("COMX", "/dev/null");
    PortLink("COM1A", "/dev/null");
    PortLink("COM0", "/dev/null");
    PortLink("LPT1", "/dev/null");
    PortLink("COM99999999999", "/dev/null");
    PortLink("COM9", root / "gone");  // leads nowhere
    std::ofstream(root / "file") << "";
    PortLink("COM10", root / "file");                   // leads to no device
    std::ofstream(source.portsFolder / "COM11") << "";  // not a link

    EXPECT_EQ(platform::ListComNames(source),
              (std::vector<std::string> {"COM1", "COM7", "COM12", "COM33", "COM36", "COM66"}));

    const struct {
        int port;
        fs::path device;
    } mapping[] = {
        {1, source.devRoot / "ttyS0"},
        {2, ""},
        {3, ""},
        {7, "/dev/null"},
        {9, ""},
        {10, ""},
        {11, ""},
        {12, "/dev/null"},
        {33, "/dev/zero"},
        {36, source.devRoot / "ttyUSB3"},
        {66, source.devRoot / "ttyACM1"},
        {0, ""},
        {-1, ""},
    };
    for (const auto& row : mapping) {
        SCOPED_TRACE(row.port);
        EXPECT_EQ(platform::ComDevicePath(source, row.port), row.device);
    }
}

TEST_F(ComNamesTest, TwoFolderNamesForOneNumberAlwaysResolveTheSameWay)
{
    PortLink("com05", "/dev/zero");
    PortLink("COM5", "/dev/null");
    EXPECT_EQ(platform::ListComNames(source), std::vector<std::string> {"COM5"});
    EXPECT_EQ(platform::ComDevicePath(source, 5), "/dev/null");  // by byte order, COM5 comes first
}

TEST_F(ComNamesTest, WithoutDetectionOnlyTheFolderCountsAndAMissingFolderIsEmpty)
{
    Device("ttyUSB0");
    PortLink("COM2", "/dev/null");
    source.detectDevices = false;
    EXPECT_EQ(platform::ListComNames(source), std::vector<std::string> {"COM2"});

    source.portsFolder = root / "absent";
    EXPECT_TRUE(platform::ListComNames(source).empty());
}

TEST(ComNameSource, TheProgramsPortsVariableChoosesTheFolderAndTurnsDetectionOff)
{
    platform::SetProgramPorts("SOME_PROGRAM_PORTS", "/home/op/.config/Vendor/ports");
    setenv("SOME_PROGRAM_PORTS", "/tmp/some ports", 1);
    auto source = platform::SystemComNameSource();
    EXPECT_EQ(source.portsFolder, "/tmp/some ports");
    EXPECT_FALSE(source.detectDevices);

    unsetenv("SOME_PROGRAM_PORTS");
    source = platform::SystemComNameSource();
    EXPECT_EQ(source.portsFolder, "/home/op/.config/Vendor/ports");
    EXPECT_TRUE(source.detectDevices);
    EXPECT_EQ(source.devRoot, "/dev");
    platform::SetProgramPorts({}, {});
}

TEST(ComNumber, TakesComAndAPositiveDecimalNumberInAnyCase)
{
    const struct {
        const char* name;
        int number;
    } cases[] = {
        {"COM1", 1},  {"com12", 12}, {"CoM007", 7}, {"COM2147483647", 2147483647},
        {"COM", 0},   {"COMX", 0},   {"COM1A", 0},  {"COM0", 0},
        {"COM-1", 0}, {"COM 1", 0},  {"LPT1", 0},   {"COM2147483648", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ComNumber(c.name), c.number) << c.name;
}

}  // namespace
