// COM names against a fake /sys and /dev and a ports folder of the test's own.

#include "platform/com_names.h"
#include "tests/support/fake_devices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::ComNameSource;

class ComNamesTest : public ::testing::Test {
protected:
    FakeDevices devices;
    const fs::path root = devices.Root();
    ComNameSource source;

    void SetUp() override
    {
        source.sysRoot = devices.SysRoot();
        source.devRoot = devices.DevRoot();
        source.portsFolder = root / "ports";
        fs::create_directories(source.portsFolder);
    }

    void PortLink(const std::string& name, const fs::path& target)
    {
        fs::create_symlink(target, source.portsFolder / name);
    }
};

TEST_F(ComNamesTest, DetectedDevicesAndFolderEntriesGiveOneNamePerNumberInOrder)
{
    devices.Uart("ttyS0", 4);  // UART present: COM1
    devices.Uart("ttyS1", 0);  // no UART behind the node
    devices.Node("ttyS2");     // no sysfs entry at all
    // Without a numbers file adapters are numbered by their kernel names.
    devices.Node("ttyUSB0");                          // COM33, named again by the folder
    devices.Node("ttyUSB3");                          // COM36
    devices.Node("ttyACM1");                          // COM66
    devices.Node("ttyUSB32");                         // beyond the 32 of a family
    devices.Node("ttyUSB04");                         // no kernel name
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
    devices.Node("ttyUSB0");
    PortLink("COM2", "/dev/null");
    source.detectDevices = false;
    EXPECT_EQ(platform::ListComNames(source), std::vector<std::string> {"COM2"});

    source.portsFolder = root / "absent";
    EXPECT_TRUE(platform::ListComNames(source).empty());
}

// USB adapters numbered by what they are, kept in a numbers file.
class AdapterNumbersTest : public ComNamesTest {
protected:
    void SetUp() override
    {
        ComNamesTest::SetUp();
        source.numbersFile = root / "config" / "com-numbers";
    }

    // Port number to the kernel name of its device.
    std::map<int, std::string> Ports() const { return PortsOf(source); }
    static std::map<int, std::string> PortsOf(const ComNameSource& source)
    {
        std::map<int, std::string> ports;
        for (const auto& [port, device] : platform::FindComDevices(source))
            ports[port] = device.path.filename().string();
        return ports;
    }
    static std::string Text(const std::map<int, std::string>& ports)
    {
        std::string text;
        for (const auto& [port, name] : ports)
            text += "COM" + std::to_string(port) + "=" + name + " ";
        return text;
    }
    std::string NumbersFile() const
    {
        std::ifstream in(source.numbersFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteNumbersFile(const std::string& text) const
    {
        fs::create_directories(source.numbersFile.parent_path());
        std::ofstream(source.numbersFile, std::ios::binary) << text;
    }
};

FakeAdapter WithSerial(std::string serial, std::string busPath)
{
    FakeAdapter adapter;
    adapter.serial = std::move(serial);
    adapter.busPath = std::move(busPath);
    return adapter;
}

// Runs `body` in a process of its own, as another program would, once released, and
// hands back what it returned.
class OtherProgram {
public:
    explicit OtherProgram(const std::function<std::string()>& body)
    {
        int result[2], go[2];
        if (::pipe(result) != 0 || ::pipe(go) != 0)
            std::abort();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(result[0]);
            ::close(go[1]);
            // A byte, not the end of the pipe: programs forked later hold its other end too.
            char byte;
            while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
            }
            const std::string text = body();
            (void)!::write(result[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(result[1]);
        ::close(go[0]);
        m_result = result[0];
        m_go = go[1];
    }
    void Release()
    {
        (void)!::write(m_go, "", 1);
        ::close(m_go);
        m_go = -1;
    }
    std::string Result()
    {
        if (m_go >= 0)
            Release();
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(m_result, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(m_result);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        return text;
    }

private:
    pid_t m_pid = -1;
    int m_result = -1;
    int m_go = -1;
};

TEST_F(AdapterNumbersTest, AnAdapterKeepsItsNumberUnderAnotherNameAndAfterARestart)
{
    devices.Plug("ttyUSB0", WithSerial("A1", "1-1"));
    devices.Plug("ttyUSB1", WithSerial("B2", "1-2"));
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB0 COM4=ttyUSB1 ");

    // Pulled out, and plugged back the other way round, one into another socket.
    devices.Unplug("ttyUSB0");
    devices.Unplug("ttyUSB1");
    EXPECT_EQ(Text(Ports()), "");
    devices.Plug("ttyUSB0", WithSerial("B2", "1-1"));
    devices.Plug("ttyUSB1", WithSerial("A1", "2-1"));
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB1 COM4=ttyUSB0 ");

    // A program started later finds the same numbers in the file.
    EXPECT_EQ(OtherProgram([&] { return Text(Ports()); }).Result(), "COM3=ttyUSB1 COM4=ttyUSB0 ");
    EXPECT_THAT(NumbersFile(), ::testing::HasSubstr("COM3 usb 0403:6001 serial=A1 interface=00\n"
                                                    "COM4 usb 0403:6001 serial=B2 interface=00\n"));
}

TEST_F(AdapterNumbersTest, ANewAdapterTakesTheLowestNumberNoneHoldsOrKeeps)
{
    devices.Uart("ttyS0", 4);  // COM1
    devices.Uart("ttyS1", 0);  // no UART: COM2 is free, but adapters start at 3
    devices.Uart("ttyS3", 4);  // COM4
    PortLink("COM6", "/dev/null");
    WriteNumbersFile("COM3 usb 1111:2222 serial=GONE interface=00\n");  // kept while away
    devices.Plug("ttyUSB0", WithSerial("A1", "1-1"));
    devices.Plug("ttyACM0", WithSerial("B2", "1-2"));
    EXPECT_EQ(Text(Ports()), "COM1=ttyS0 COM4=ttyS3 COM5=ttyUSB0 COM6=null COM7=ttyACM0 ");
    EXPECT_THAT(NumbersFile(), ::testing::HasSubstr("COM3 usb 1111:2222 serial=GONE interface=00\n"));

    // Freeing a number is deleting its line: the next new adapter takes it.
    WriteNumbersFile("COM5 usb 0403:6001 serial=A1 interface=00\nCOM7 usb 0403:6001 serial=B2 interface=00\n");
    devices.Plug("ttyUSB1", WithSerial("C3", "1-3"));
    EXPECT_EQ(Ports()[3], "ttyUSB1");
}

TEST_F(AdapterNumbersTest, InterfacesPortsAndPlacesOnTheBusTellAdaptersApart)
{
    const struct {
        const char* name;
        const char* busPath;
        const char* serial;
        int interface;
        int port;
    } plugged[] = {
        {"ttyUSB0", "1-1", "DUAL", 0, 0},                                    // two interfaces, a tty each
        {"ttyUSB1", "1-1", "DUAL", 1, 0}, {"ttyUSB2", "1-2", "QUAD", 0, 0},  // one interface, two ports
        {"ttyUSB3", "1-2", "QUAD", 0, 1}, {"ttyUSB4", "1-3.1", "", 0, 0},    // two alike without serial numbers
        {"ttyUSB5", "1-3.2", "", 0, 0},
    };
    const auto plugAll = [&](bool reversed) {
        for (int i = 0; i < 6; ++i) {
            const auto& row = plugged[reversed ? 5 - i : i];
            FakeAdapter adapter = WithSerial(row.serial, row.busPath);
            adapter.interface = row.interface;
            adapter.portNumber = row.port;
            devices.Plug("ttyUSB" + std::to_string(i), adapter);
        }
    };
    plugAll(false);
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB0 COM4=ttyUSB1 COM5=ttyUSB2 COM6=ttyUSB3 COM7=ttyUSB4 COM8=ttyUSB5 ");
    EXPECT_THAT(NumbersFile(), ::testing::HasSubstr("COM6 usb 0403:6001 serial=QUAD interface=00 port=1\n"
                                                    "COM7 usb 0403:6001 path=1-3.1 interface=00\n"));

    for (int i = 0; i < 6; ++i)
        devices.Unplug("ttyUSB" + std::to_string(i));
    plugAll(true);
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB5 COM4=ttyUSB4 COM5=ttyUSB3 COM6=ttyUSB2 COM7=ttyUSB1 COM8=ttyUSB0 ");
}

TEST_F(AdapterNumbersTest, ClonesUnplacedTtysAndTakenNumbersStillGetAPort)
{
    // Two clones claiming one serial number: the second is known by its place too.
    devices.Plug("ttyUSB0", WithSerial("CLONE", "1-1"));
    devices.Plug("ttyUSB1", WithSerial("CLONE", "1-2"));
    // A tty no USB interface stands behind keeps the kernel-name rule.
    devices.Node("ttyACM2");
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB0 COM4=ttyUSB1 COM67=ttyACM2 ");
    EXPECT_THAT(NumbersFile(), ::testing::HasSubstr("COM4 usb 0403:6001 serial=CLONE interface=00 path=1-2\n"));

    // A UART that appears later on an adapter's number wins it; the adapter stays in the
    // list by its kernel name.
    devices.Uart("ttyS3", 4);
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB0 COM4=ttyS3 COM34=ttyUSB1 COM67=ttyACM2 ");
}

TEST_F(AdapterNumbersTest, AnUnreadableOrCorruptFileLosesOnlyWhatItCannotSay)
{
    devices.Plug("ttyUSB0", WithSerial("A1", "1-1"));
    devices.Plug("ttyUSB1", WithSerial("B2", "1-2"));
    const struct {
        const char* name;
        std::string text;
        const char* ports;
    } cases[] = {
        {"garbage", std::string("\0\xff\x01COM\n\xfe\xfe", 8), "COM3=ttyUSB0 COM4=ttyUSB1 "},
        {"bad lines around a good one",
         "COM\nCOMX usb a\nCOM0 usb a\nCOM3\n\n"
         "COM5 usb 0403:6001 serial=B2 interface=00\n"
         "COM5 usb 0403:6001 serial=A1 interface=00\n"   // the number is taken
         "COM9 usb 0403:6001 serial=B2 interface=00\n",  // so is the identity
         "COM3=ttyUSB0 COM5=ttyUSB1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteNumbersFile(c.text);
        EXPECT_EQ(Text(Ports()), c.ports);
        EXPECT_EQ(Text(Ports()), c.ports);  // and the file now says so
        EXPECT_EQ(NumbersFile().find('\0'), std::string::npos);
    }

    // A folder where the file should be: nothing can be kept, yet the numbers hold.
    fs::remove(source.numbersFile);
    fs::create_directories(source.numbersFile);
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB0 COM4=ttyUSB1 ");
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB0 COM4=ttyUSB1 ");
    EXPECT_TRUE(fs::is_directory(source.numbersFile));
}

TEST_F(AdapterNumbersTest, AProgramHungWhileHoldingTheNumbersCostsOnlyTheKeeping)
{
    fs::create_directories(source.numbersFile.parent_path());
    const std::string lockFile = source.numbersFile.string() + ".lock";
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // Without a bound on the wait this would never return.
    devices.Plug("ttyUSB0", WithSerial("A1", "1-1"));
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB0 ");
    EXPECT_FALSE(fs::exists(source.numbersFile));

    ::close(held);
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB0 ");
    EXPECT_THAT(NumbersFile(), ::testing::HasSubstr("COM3 usb 0403:6001 serial=A1 interface=00\n"));
}

TEST_F(AdapterNumbersTest, ProgramsStartingAtOnceNeverGiveOneNumberTwice)
{
    // Each program sees an adapter of its own; all keep their numbers in one file.
    constexpr int kPrograms = 8;
    std::vector<std::unique_ptr<FakeDevices>> trees;
    std::vector<std::unique_ptr<OtherProgram>> programs;
    for (int i = 0; i < kPrograms; ++i) {
        trees.push_back(std::make_unique<FakeDevices>());
        trees.back()->Plug("ttyUSB0", WithSerial("S" + std::to_string(i), "1-1"));
        ComNameSource own = source;
        own.sysRoot = trees.back()->SysRoot();
        own.devRoot = trees.back()->DevRoot();
        programs.push_back(std::make_unique<OtherProgram>([own] { return Text(PortsOf(own)); }));
    }
    for (auto& program : programs)
        program->Release();
    std::set<std::string> seen, expected;
    for (int i = 0; i < kPrograms; ++i) {
        const std::string ports = programs[i]->Result();
        SCOPED_TRACE(ports);
        seen.insert(ports);
        expected.insert("COM" + std::to_string(3 + i) + "=ttyUSB0 ");
        EXPECT_THAT(NumbersFile(), ::testing::HasSubstr(ports.substr(0, ports.find('=')) + " usb 0403:6001 serial=S" +
                                                        std::to_string(i)));
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(AdapterNumbersTest, EachPortSaysWhatStandsBehindItAndWhetherThisUserMayOpenIt)
{
    FakeAdapter adapter = WithSerial("A50285BI", "1-1");
    devices.Plug("ttyUSB0", adapter);
    const auto found = platform::FindComDevices(source);
    ASSERT_EQ(found.count(3), 1u);
    const platform::ComDevice& device = found.at(3);
    EXPECT_EQ(device.path, source.devRoot / "ttyUSB0");
    EXPECT_EQ(device.manufacturer, "FTDI");
    EXPECT_EQ(device.product, "FT232R USB UART");
    EXPECT_EQ(device.serial, "A50285BI");
    EXPECT_TRUE(device.accessible);

    // A node only its owner and group may use, seen by a user outside the group.
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node and changing user needs root";
    const group* dialout = ::getgrnam("dialout");
    const gid_t gid = dialout != nullptr ? dialout->gr_gid : 0;
    devices.Unplug("ttyUSB0");
    devices.Plug("ttyUSB0", adapter);
    fs::remove(source.devRoot / "ttyUSB0");
    if (::mknod((source.devRoot / "ttyUSB0").c_str(), S_IFCHR | 0660, makedev(1, 3)) != 0)
        GTEST_SKIP() << "device nodes cannot be made here";
    ASSERT_EQ(::chown((source.devRoot / "ttyUSB0").c_str(), 0, gid), 0);
    fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::string seen =
        OtherProgram([&] {
            constexpr uid_t kNobody = 65534;
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                return std::string("no change of user");
            const auto ports = platform::FindComDevices(source);
            const auto it = ports.find(3);
            if (it == ports.end())
                return std::string("no COM3");
            return std::string(it->second.accessible ? "accessible" : "not accessible") + " group " + it->second.group;
        }).Result();
    EXPECT_EQ(seen, std::string("not accessible group ") + (dialout != nullptr ? "dialout" : "root"));
}

TEST(ComNameSource, TheProgramsPortsVariableChoosesTheFolderAndTurnsDetectionOff)
{
    platform::SetProgramPorts({.variable = "SOME_PROGRAM_PORTS",
                               .defaultFolder = "/home/op/.config/Vendor/ports",
                               .numbersFile = "/home/op/.config/Vendor/com-numbers"});
    setenv("SOME_PROGRAM_PORTS", "/tmp/some ports", 1);
    auto source = platform::SystemComNameSource();
    EXPECT_EQ(source.portsFolder, "/tmp/some ports");
    EXPECT_FALSE(source.detectDevices);
    EXPECT_EQ(source.numbersFile, "");

    unsetenv("SOME_PROGRAM_PORTS");
    source = platform::SystemComNameSource();
    EXPECT_EQ(source.portsFolder, "/home/op/.config/Vendor/ports");
    EXPECT_EQ(source.numbersFile, "/home/op/.config/Vendor/com-numbers");
    EXPECT_TRUE(source.detectDevices);
    EXPECT_EQ(source.devRoot, "/dev");
    EXPECT_EQ(source.sysRoot, "/sys");
    platform::SetProgramPorts({});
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
