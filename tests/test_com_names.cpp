// COM names against a fake /sys and /dev and a ports folder of the test's own.

#include "link/port_list.h"
#include "platform/serial/com_name.h"
#include "platform/serial/com_names.h"
#include "platform/serial/com_numbers.h"
#include "tests/support/fake_devices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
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

// "COM<n>" for every port that exists, in ascending order.
std::vector<std::string> ComNames(const ComNameSource& source)
{
    std::vector<std::string> names;
    for (const auto& [port, device] : platform::FindComDevices(source))
        names.push_back("COM" + std::to_string(port));
    return names;
}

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

    EXPECT_EQ(ComNames(source), (std::vector<std::string> {"COM1", "COM7", "COM12", "COM33", "COM36", "COM66"}));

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
    EXPECT_EQ(ComNames(source), std::vector<std::string> {"COM5"});
    EXPECT_EQ(platform::ComDevicePath(source, 5), "/dev/null");  // by byte order, COM5 comes first
}

TEST_F(ComNamesTest, WithoutDetectionOnlyTheFolderCountsAndAMissingFolderIsEmpty)
{
    devices.Node("ttyUSB0");
    PortLink("COM2", "/dev/null");
    source.detectDevices = false;
    EXPECT_EQ(ComNames(source), std::vector<std::string> {"COM2"});

    source.portsFolder = root / "absent";
    EXPECT_TRUE(ComNames(source).empty());
}

// The ports the kernel's console writes to, by their kernel names; a folder's link by the
// node it leads to, and only while devices are detected: under the program's variable
// nothing of sysfs is read.
TEST_F(ComNamesTest, TheSystemConsoleIsListedAndMarkedByItsKernelName)
{
    devices.Uart("ttyS0", 4);
    devices.Uart("ttyS1", 4);
    devices.Console("tty0 ttyS0 null");  // "null": the console's node, as a link names it
    PortLink("COM9", "/dev/null");
    PortLink("COM10", "/dev/zero");
    const auto consoles = [&] {
        std::vector<std::string> names;
        for (const auto& [port, device] : platform::FindComDevices(source))
            if (device.systemConsole)
                names.push_back("COM" + std::to_string(port));
        return names;
    };
    EXPECT_EQ(ComNames(source), (std::vector<std::string> {"COM1", "COM2", "COM9", "COM10"}));
    EXPECT_EQ(consoles(), (std::vector<std::string> {"COM1", "COM9"}));

    source.detectDevices = false;
    EXPECT_EQ(ComNames(source), (std::vector<std::string> {"COM9", "COM10"}));
    EXPECT_TRUE(consoles().empty());
}

// USB adapters numbered by what they are, kept in a numbers file.
class AdapterNumbersTest : public ComNamesTest {
protected:
    void SetUp() override
    {
        ComNamesTest::SetUp();
        source.numbersFile = root / "config" / "com-numbers";
        source.numbers = std::make_shared<platform::ComNumbers>();
    }

    // The source as a program started now sees it: only the file remembers.
    ComNameSource Restarted() const
    {
        ComNameSource fresh = source;
        fresh.numbers = std::make_shared<platform::ComNumbers>();
        return fresh;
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
    EXPECT_EQ(Text(PortsOf(Restarted())), "COM3=ttyUSB1 COM4=ttyUSB0 ");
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

TEST_F(AdapterNumbersTest, ClonesAreToldApartByPlugOrderAndEachKeepsItsNumber)
{
    // Clone X is plugged first, then clone Y, which the kernel may name below or above X.
    for (const bool yNamedLower : {true, false}) {
        SCOPED_TRACE(yNamedLower ? "Y named below X" : "Y named above X");
        source.numbersFile = root / "config" / (yNamedLower ? "lower" : "higher");
        source.numbers = std::make_shared<platform::ComNumbers>();
        const std::string x = yNamedLower ? "ttyUSB1" : "ttyUSB0";
        const std::string y = yNamedLower ? "ttyUSB0" : "ttyUSB1";
        const auto ports = [&](const std::string& xName, const std::string& yName) {
            return std::map<int, std::string> {{3, xName}, {4, yName}};
        };
        devices.Plug(x, WithSerial("0001", "1-1"));
        EXPECT_EQ(Ports(), (std::map<int, std::string> {{3, x}}));
        devices.Plug(y, WithSerial("0001", "1-2"));
        EXPECT_EQ(Ports(), ports(x, y));

        // Either pulled and plugged back, under another kernel name, while the other stays.
        devices.Unplug(x);
        EXPECT_EQ(Ports(), (std::map<int, std::string> {{4, y}}));
        devices.Plug("ttyUSB2", WithSerial("0001", "1-1"));
        EXPECT_EQ(Ports(), ports("ttyUSB2", y));
        devices.Unplug(y);
        EXPECT_EQ(Ports(), (std::map<int, std::string> {{3, "ttyUSB2"}}));
        devices.Plug(y, WithSerial("0001", "1-2"));
        EXPECT_EQ(Ports(), ports("ttyUSB2", y));

        // After a restart the clone known by its socket finds its number first.
        devices.Unplug("ttyUSB2");
        devices.Plug(x, WithSerial("0001", "1-1"));
        EXPECT_EQ(PortsOf(Restarted()), ports(x, y));
        devices.Unplug(x);
        devices.Unplug(y);
    }
}

// Clones A (1-1) and B (1-2) are known; after a restart a clone never seen before, in
// 1-5, is named first by the kernel. A's socket was written down when B came, so A and B
// keep their numbers and the newcomer gets one of its own, in this run and the next.
TEST_F(AdapterNumbersTest, ANewCloneNamedFirstAfterARestartTakesNoKnownClonesNumber)
{
    devices.Plug("ttyUSB1", WithSerial("0001", "1-1"));
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB1 ");
    devices.Plug("ttyUSB2", WithSerial("0001", "1-2"));
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB1 COM4=ttyUSB2 ");
    EXPECT_THAT(NumbersFile(), ::testing::HasSubstr("COM3 usb 0403:6001 serial=0001 interface=00\n"
                                                    "COM3 usb 0403:6001 serial=0001 interface=00 path=1-1\n"
                                                    "COM4 usb 0403:6001 serial=0001 interface=00 path=1-2\n"));

    devices.Plug("ttyUSB0", WithSerial("0001", "1-5"));
    EXPECT_EQ(Text(PortsOf(Restarted())), "COM3=ttyUSB1 COM4=ttyUSB2 COM5=ttyUSB0 ");
    EXPECT_EQ(Text(PortsOf(Restarted())), "COM3=ttyUSB1 COM4=ttyUSB2 COM5=ttyUSB0 ");
}

// The first clone moved to another socket before a third came: its new socket is not
// written down too, so one number never has two sockets, and after a restart the clone
// in the new socket gets a lasting number of its own whatever the kernel names first.
TEST_F(AdapterNumbersTest, OneNumberIsNeverWrittenDownForTwoSockets)
{
    devices.Plug("ttyUSB0", WithSerial("0001", "1-1"));
    Ports();
    devices.Plug("ttyUSB1", WithSerial("0001", "1-2"));
    Ports();
    devices.Unplug("ttyUSB0");
    Ports();
    devices.Plug("ttyUSB0", WithSerial("0001", "1-3"));
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB0 COM4=ttyUSB1 ");
    devices.Plug("ttyUSB2", WithSerial("0001", "1-4"));
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB0 COM4=ttyUSB1 COM5=ttyUSB2 ");
    EXPECT_THAT(NumbersFile(), ::testing::Not(::testing::HasSubstr("path=1-3")));

    for (const bool firstNamedFirst : {true, false}) {
        SCOPED_TRACE(firstNamedFirst ? "1-1 named first" : "1-3 named first");
        for (const char* tty : {"ttyUSB0", "ttyUSB1", "ttyUSB2"})
            devices.Unplug(tty);
        devices.Plug(firstNamedFirst ? "ttyUSB0" : "ttyUSB1", WithSerial("0001", "1-1"));
        devices.Plug(firstNamedFirst ? "ttyUSB1" : "ttyUSB0", WithSerial("0001", "1-3"));
        const auto ports = PortsOf(Restarted());
        ASSERT_EQ(ports.size(), 2u);
        EXPECT_EQ(ports.at(3), firstNamedFirst ? "ttyUSB0" : "ttyUSB1") << "1-1 keeps its socket's number";
        EXPECT_EQ(ports.rbegin()->first, 6) << "1-3 gets a number of its own, the same each time";
    }
}

// The file never grows past the size a reader takes: at the cap a new adapter's number
// holds for the run, and at the next start the file is still read, its numbers kept.
TEST_F(AdapterNumbersTest, AFileAtItsLargestSizeStaysReadable)
{
    const std::string last = "COM9 usb 0403:6001 serial=A1 interface=00\n";
    std::string full = "# kept by hand\n";
    full += std::string((16u << 20) - full.size() - last.size() - 1, '#') + "\n" + last;
    ASSERT_EQ(full.size(), 16u << 20);
    WriteNumbersFile(full);
    devices.Plug("ttyUSB0", WithSerial("A1", "1-1"));
    devices.Plug("ttyUSB1", WithSerial("NEW", "1-2"));
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB1 COM9=ttyUSB0 ");
    EXPECT_TRUE(NumbersFile() == full) << "unchanged";
    devices.Unplug("ttyUSB1");
    devices.Plug("ttyUSB2", WithSerial("B2", "1-3"));
    EXPECT_EQ(Text(Ports()), "COM4=ttyUSB2 COM9=ttyUSB0 ") << "the number given in this run stays reserved";
    EXPECT_EQ(Text(PortsOf(Restarted())), "COM3=ttyUSB2 COM9=ttyUSB0 ");
}

// The file is written through a chain of links as long as the kernel follows (40), and
// not through a longer one; a file the kernel cannot open (a linked folder counts too)
// is left as it is, never replaced by a new one.
TEST_F(AdapterNumbersTest, AChainOfLinksIsWrittenThroughAsFarAsTheKernelFollows)
{
    const struct {
        const char* name;
        int links;
        bool folderLinked;
        bool written;
    } cases[] = {
        {"40 links", 40, false, true}, {"41 links", 41, false, false}, {"a linked folder and 40", 40, true, false}};
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path real = root / ("real" + std::to_string(serial));
        const fs::path chain = root / ("chain" + std::to_string(serial));
        fs::create_directories(real);
        fs::create_directories(chain);
        source.numbersFile = (c.folderLinked ? root / ("linked" + std::to_string(serial)) : real) / "com-numbers";
        if (c.folderLinked)
            fs::create_directory_symlink(real, source.numbersFile.parent_path());
        source.numbers = std::make_shared<platform::ComNumbers>();
        std::ofstream(chain / "file") << "# mine\n";
        // Relative links within one folder: only the chain's own links count.
        std::string next = "file";
        for (int i = 1; i < c.links; ++i) {
            fs::create_symlink(next, chain / ("l" + std::to_string(i)));
            next = "l" + std::to_string(i);
        }
        fs::create_symlink(chain / next, real / "com-numbers");
        EXPECT_EQ(std::ifstream(source.numbersFile).good(), c.written) << "as the kernel opens it";

        devices.Plug("ttyUSB" + std::to_string(serial), WithSerial("S" + std::to_string(serial), "1-1"));
        Ports();
        std::ifstream in(chain / "file");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_THAT(text, ::testing::StartsWith("# mine\n"));
        EXPECT_EQ(text.find("serial=S" + std::to_string(serial)) != std::string::npos, c.written);
        EXPECT_TRUE(fs::is_symlink(real / "com-numbers"));
        devices.Unplug("ttyUSB" + std::to_string(serial));
        ++serial;
    }
}

TEST_F(AdapterNumbersTest, AnAdapterPushedOffItsNumberNeverTakesAnotherDevicesNumber)
{
    // The file gives COM34, ttyUSB1's kernel-name number, to the adapter plugged as ttyUSB0.
    WriteNumbersFile("COM3 usb 0403:6001 serial=A1 interface=00\nCOM34 usb 0403:6001 serial=B2 interface=00\n");
    devices.Plug("ttyUSB0", WithSerial("B2", "1-2"));
    devices.Plug("ttyUSB1", WithSerial("A1", "1-1"));
    PortLink("COM3", "/dev/zero");
    EXPECT_EQ(Text(Ports()), "COM3=zero COM4=ttyUSB1 COM34=ttyUSB0 ");
    EXPECT_EQ(platform::ComDevicePath(source, 4), source.devRoot / "ttyUSB1");
    EXPECT_EQ(platform::ComDevicePath(source, 34), source.devRoot / "ttyUSB0");
    // Where it was pushed it stays while plugged in, even once the link has gone.
    fs::remove(source.portsFolder / "COM3");
    EXPECT_EQ(Text(Ports()), "COM4=ttyUSB1 COM34=ttyUSB0 ");
}

TEST_F(AdapterNumbersTest, ThirtyTwoAdaptersAndALinkStillGiveEveryDeviceANumberOfItsOwn)
{
    constexpr int kAdapters = 32;
    for (int k = 0; k < kAdapters; ++k)
        devices.Plug("ttyUSB" + std::to_string(k), WithSerial("S" + std::to_string(k), "1-" + std::to_string(k + 1)));
    ASSERT_EQ(Ports().size(), std::size_t {kAdapters});
    // COM3's adapter must leave it; its kernel-name number, COM33, is ttyUSB30's.
    PortLink("COM3", "/dev/zero");
    const auto ports = Ports();
    std::set<std::string> named;
    for (const auto& [port, name] : ports)
        named.insert(name);
    EXPECT_EQ(ports.size(), std::size_t {kAdapters + 1});
    EXPECT_EQ(named.size(), ports.size());
    EXPECT_EQ(ports.at(3), "zero");
    EXPECT_EQ(ports.at(33), "ttyUSB30");
}

TEST_F(AdapterNumbersTest, LinesTheTerminalCannotReadStayInTheFileAndCountForNothing)
{
    devices.Plug("ttyUSB0", WithSerial("A1", "1-1"));
    devices.Plug("ttyUSB1", WithSerial("B2", "1-2"));
    const struct {
        const char* name;
        std::string text;
        const char* ports;
        const char* appended;
    } cases[] = {
        {"garbage", std::string("\0\xff\x01COM\n\xfe\xfe", 8), "COM3=ttyUSB0 COM4=ttyUSB1 ",
         "\nCOM3 usb 0403:6001 serial=A1 interface=00\nCOM4 usb 0403:6001 serial=B2 interface=00\n"},
        {"bad lines around a good one",
         "# my adapters\nCOM\nCOMX usb a\nCOM0 usb a\nCOM3\n\n"
         "COM5 usb 0403:6001 serial=B2 interface=00\n"
         "COM5 usb 0403:6001 serial=A1 interface=00\n"   // the number is taken
         "COM9 usb 0403:6001 serial=B2 interface=00\n",  // so is the identity
         "COM3=ttyUSB0 COM5=ttyUSB1 ", "COM3 usb 0403:6001 serial=A1 interface=00\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteNumbersFile(c.text);
        source = Restarted();
        EXPECT_EQ(Text(Ports()), c.ports);
        EXPECT_EQ(NumbersFile(), c.text + c.appended);
        EXPECT_EQ(Text(PortsOf(Restarted())), c.ports);  // the file now says so
        EXPECT_EQ(NumbersFile(), c.text + c.appended);   // and needs nothing more
    }
}

TEST_F(AdapterNumbersTest, ABigFileIsReadWholeAndAFarTooBigOneIsLeftAlone)
{
    std::string big = "# kept by hand\n";
    for (int port = 100; big.size() < (5u << 20); ++port)
        big += "COM" + std::to_string(port) + " usb 1111:2222 serial=OLD" + std::to_string(port) + " interface=00\n";
    big += "COM9 usb 0403:6001 serial=A1 interface=00\n";  // last
    WriteNumbersFile(big);
    devices.Plug("ttyUSB0", WithSerial("A1", "1-1"));
    devices.Plug("ttyUSB1", WithSerial("B2", "1-2"));
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB1 COM9=ttyUSB0 ");
    EXPECT_EQ(NumbersFile(), big + "COM3 usb 0403:6001 serial=B2 interface=00\n");

    // Beyond any real file: not read, never cut by a rewrite; numbers hold for the run.
    std::string huge = "# 17 MiB\n" + std::string(17u << 20, '#') + "\nCOM9 usb 0403:6001 serial=A1 interface=00\n";
    WriteNumbersFile(huge);
    source = Restarted();
    EXPECT_EQ(Text(Ports()), "COM3=ttyUSB0 COM4=ttyUSB1 ");
    devices.Unplug("ttyUSB0");
    EXPECT_EQ(Text(Ports()), "COM4=ttyUSB1 ");
    EXPECT_TRUE(NumbersFile() == huge);
}

TEST_F(AdapterNumbersTest, ASymlinkedNumbersFileIsWrittenThroughTheLink)
{
    fs::create_directories(root / "dotfiles");
    fs::create_directories(source.numbersFile.parent_path());
    const struct {
        const char* name;
        const char* existing;  // nullptr: the link dangles
    } cases[] = {{"file", "# mine\n"}, {"dangling", nullptr}};
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = root / "dotfiles" / c.name;
        if (c.existing != nullptr)
            std::ofstream(target) << c.existing;
        fs::remove(source.numbersFile);
        fs::create_symlink(fs::path("..") / "dotfiles" / c.name, source.numbersFile);
        devices.Plug("ttyUSB" + std::to_string(serial),
                     WithSerial("S" + std::to_string(serial), "1-" + std::to_string(serial + 1)));
        ++serial;
        Ports();
        EXPECT_TRUE(fs::is_symlink(source.numbersFile));
        EXPECT_THAT(NumbersFile(), ::testing::StartsWith(c.existing != nullptr ? c.existing : "# COM numbers"));
        EXPECT_THAT(NumbersFile(), ::testing::HasSubstr("serial=S" + std::to_string(serial - 1)));
    }
}

TEST_F(AdapterNumbersTest, NumbersGivenInARunHoldWhenTheFileCannotBeWritten)
{
    // A and B are given numbers the file cannot keep; A is pulled while B's port is open.
    const auto scenario = [](FakeDevices& tree, const ComNameSource& run) {
        std::string seen;
        tree.Plug("ttyUSB0", WithSerial("A1", "1-1"));
        tree.Plug("ttyUSB1", WithSerial("B2", "1-2"));
        seen += Text(PortsOf(run)) + "| ";
        tree.Unplug("ttyUSB0");
        seen += Text(PortsOf(run)) + platform::ComDevicePath(run, 4).filename().string() + " | ";
        tree.Plug("ttyUSB0", WithSerial("C3", "1-1"));  // A's number stays A's for the run
        return seen + Text(PortsOf(run));
    };
    const std::string expected = "COM3=ttyUSB0 COM4=ttyUSB1 | COM4=ttyUSB1 ttyUSB1 | COM4=ttyUSB1 COM5=ttyUSB0 ";

    {
        SCOPED_TRACE("a folder where the file should be");
        fs::create_directories(source.numbersFile);
        EXPECT_EQ(scenario(devices, source), expected);
        EXPECT_TRUE(fs::is_directory(source.numbersFile));
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file only root may write needs root";
    // Seen by uid 65534: a file in a folder it may not write, and a file it may not even
    // read in a folder it may write (one sudo run leaves that), which must not be taken
    // for an empty file and replaced.
    const struct {
        const char* name;
        mode_t mode;
        bool folderOwned;
    } cases[] = {{"a file this user may read but not write", 0644, false},
                 {"a file this user may not read", 0600, true}};
    constexpr uid_t kNobody = 65534;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevices other;
        ComNameSource run = source;
        run.sysRoot = other.SysRoot();
        run.devRoot = other.DevRoot();
        run.numbersFile = other.Root() / "config" / "com-numbers";
        run.numbers = std::make_shared<platform::ComNumbers>();
        fs::create_directories(run.numbersFile.parent_path());
        const std::string kept = "COM9 usb 0403:6001 serial=OLD interface=00\n";
        std::ofstream(run.numbersFile) << kept;
        ASSERT_EQ(::chmod(run.numbersFile.c_str(), c.mode), 0);
        for (const auto& entry : fs::recursive_directory_iterator(other.Root()))
            if (entry.path() != run.numbersFile && (c.folderOwned || entry.path() != run.numbersFile.parent_path())) {
                ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
            }
        ASSERT_EQ(::chown(other.Root().c_str(), kNobody, kNobody), 0);
        const std::string seen =
            OtherProgram([&] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                    return std::string("no change of user");
                return scenario(other, run);
            }).Result();
        EXPECT_EQ(seen, expected);
        std::ifstream in(run.numbersFile);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept);
    }
}

TEST_F(AdapterNumbersTest, AProgramStoppedWhileHoldingTheLockCostsOnlyTheKeeping)
{
    fs::create_directories(source.numbersFile.parent_path());
    auto holder = std::make_unique<StoppedLockHolder>(source.numbersFile.string() + ".lock");
    ASSERT_TRUE(holder->Stopped());

    // Ten adapters come one by one; each refresh lists them all, each under its number,
    // without waiting for the lock. (halvex-bench-ports measures how long a refresh takes;
    // the bound here only catches a wait, which cost a second or more a refresh.)
    constexpr int kAdapters = 10;
    std::string expected;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kAdapters; ++k) {
        devices.Plug("ttyUSB" + std::to_string(k), WithSerial("S" + std::to_string(k), "1-" + std::to_string(k + 1)));
        expected += "COM" + std::to_string(3 + k) + "=ttyUSB" + std::to_string(k) + " ";
        EXPECT_EQ(Text(Ports()), expected);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(fs::exists(source.numbersFile));

    // Pulled before the lock came free: their lines are still written at the next refresh.
    for (int k = 0; k < kAdapters; ++k)
        devices.Unplug("ttyUSB" + std::to_string(k));
    holder.reset();
    EXPECT_EQ(Text(Ports()), "");
    for (int k = 0; k < kAdapters; ++k)
        EXPECT_THAT(NumbersFile(), ::testing::HasSubstr("COM" + std::to_string(3 + k) + " usb 0403:6001 serial=S" +
                                                        std::to_string(k) + " interface=00\n"));
}

TEST_F(AdapterNumbersTest, ProgramsStartingAtOnceNeverGiveOneNumberTwice)
{
    // Each program sees an adapter of its own and refreshes until the file keeps it, as
    // device changes would make it; all keep their numbers in one file.
    constexpr int kPrograms = 8;
    std::vector<std::unique_ptr<FakeDevices>> trees;
    std::vector<std::unique_ptr<OtherProgram>> programs;
    for (int i = 0; i < kPrograms; ++i) {
        trees.push_back(std::make_unique<FakeDevices>());
        const std::string serial = "serial=S" + std::to_string(i) + " ";
        trees.back()->Plug("ttyUSB0", WithSerial("S" + std::to_string(i), "1-1"));
        ComNameSource own = source;
        own.sysRoot = trees.back()->SysRoot();
        own.devRoot = trees.back()->DevRoot();
        programs.push_back(std::make_unique<OtherProgram>([this, own, serial] {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            do
                PortsOf(own);
            while (NumbersFile().find(serial) == std::string::npos && std::chrono::steady_clock::now() < giveUp);
            ComNameSource restarted = own;
            restarted.numbers = std::make_shared<platform::ComNumbers>();
            return Text(PortsOf(restarted));
        }));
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
                                                        std::to_string(i) + " "));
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
}

// Every family of serial port the kernel has: a PCI card's and a board's UARTs by their
// kernel names after the built-in numbers, USB adapters of vendors' own drivers and a
// bound Bluetooth port by what they are. A tty with no device behind it (a virtual
// console; a USB gadget's port, whose far end is a computer, not an instrument) and a
// UART node no UART answers are none.
TEST_F(AdapterNumbersTest, EveryFamilyOfSerialPortIsListedNumberedAndDescribed)
{
    devices.BoardPort("ttyS4", {"pci0000:00/0000:00:1c.0/0000:03:00.0", "pci", "serial", 4});
    devices.BoardPort("ttyS2", {"platform/serial8250", "platform", "serial8250", 0});
    devices.BoardPort("ttyAMA0", {"platform/soc/fe201000.serial", "amba", "uart-pl011", 32});
    devices.BoardPort("ttyTHS1", {"platform/3110000.serial", "platform", "serial-tegra", 1});
    FakeAdapter exar = WithSerial("XR1", "1-2");
    exar.vendor = "04e2";
    exar.product = "1410";
    exar.manufacturer = "Exar Corp.";
    exar.productName = "XR21V1410 USB-UART";
    exar.ttyOnInterface = true;
    devices.Plug("ttyXRUSB0", exar);
    FakeAdapter moxa = WithSerial("MX1", "1-3");
    moxa.vendor = "110a";
    moxa.product = "1410";
    moxa.manufacturer = "Moxa";
    moxa.productName = "UPort 1410";
    moxa.portNumber = 3;
    devices.Plug("ttyMXUSB3", moxa);
    devices.Rfcomm("rfcomm0", "00:11:22:33:44:55", 1);
    devices.VirtualTty("tty3");
    devices.VirtualTty("ttyGS0");

    const auto path = [&](const char* name) { return (source.devRoot / name).string(); };
    const std::map<int, std::string> expected = {
        {3, path("rfcomm0") + " \u2014 Bluetooth serial port (00:11:22:33:44:55, channel 1)"},
        {4, path("ttyMXUSB3") + "\nMoxa UPort 1410\nSerial number MX1"},
        {5, path("ttyS4") + " \u2014 PCI serial card (serial)"},
        {6, path("ttyAMA0") + " \u2014 board UART (uart-pl011)"},
        {7, path("ttyTHS1") + " \u2014 board UART (serial-tegra)"},
        {8, path("ttyXRUSB0") + "\nExar Corp. XR21V1410 USB-UART\nSerial number XR1"},
    };
    const auto tips = [](const std::map<int, platform::ComDevice>& found) {
        std::map<int, std::string> shown;
        for (const auto& [port, device] : found)
            shown[port] = PortToolTip(device);
        return shown;
    };
    EXPECT_EQ(tips(platform::FindComDevices(source)), expected);
    EXPECT_THAT(NumbersFile(), ::testing::HasSubstr("COM3 bluetooth 00:11:22:33:44:55 channel=1\n"));
    EXPECT_THAT(NumbersFile(), ::testing::HasSubstr("COM4 usb 110a:1410 serial=MX1 interface=00 port=3\n"));
    EXPECT_THAT(NumbersFile(), ::testing::HasSubstr("COM8 usb 04e2:1410 serial=XR1 interface=00\n"));

    // After a restart, and with the adapters plugged back under other kernel names.
    source = Restarted();
    EXPECT_EQ(tips(platform::FindComDevices(source)), expected);
    devices.Unplug("ttyXRUSB0");
    devices.Unplug("ttyMXUSB3");
    EXPECT_EQ(Text(Ports()), "COM3=rfcomm0 COM5=ttyS4 COM6=ttyAMA0 COM7=ttyTHS1 ");
    devices.Plug("ttyXRUSB1", exar);
    devices.Plug("ttyMXUSB0", moxa);
    EXPECT_EQ(Text(Ports()), "COM3=rfcomm0 COM4=ttyMXUSB0 COM5=ttyS4 COM6=ttyAMA0 COM7=ttyTHS1 COM8=ttyXRUSB1 ");
}

// Opening a port by its number takes the device the list showed, and writes no number
// down, nor takes the file's lock; a device the list has not shown yet costs a scan
// that writes nothing, and one replaced under its kernel name is not taken for it.
TEST_F(AdapterNumbersTest, OpeningByNumberTakesTheListedDeviceAndWritesNothing)
{
    devices.Plug("ttyUSB0", WithSerial("A1", "1-1"));
    ASSERT_EQ(Text(Ports()), "COM3=ttyUSB0 ");
    const std::string listed = NumbersFile();
    const auto written = fs::last_write_time(source.numbersFile);
    const fs::path lock = source.numbersFile.string() + ".lock";
    fs::remove(lock);
    const auto untouched = [&] {
        return NumbersFile() == listed && fs::last_write_time(source.numbersFile) == written && !fs::exists(lock);
    };

    EXPECT_EQ(platform::ComDevicePath(source, 3), source.devRoot / "ttyUSB0");
    devices.Plug("ttyUSB1", WithSerial("B2", "1-2"));
    EXPECT_EQ(platform::ComDevicePath(source, 4), source.devRoot / "ttyUSB1");
    EXPECT_TRUE(untouched());

    devices.Unplug("ttyUSB0");
    devices.Plug("ttyUSB0", WithSerial("C3", "1-1"));
    EXPECT_EQ(platform::ComDevicePath(source, 3), fs::path());
    EXPECT_TRUE(untouched());

    // The next list writes what opening found.
    EXPECT_EQ(Text(Ports()), "COM4=ttyUSB1 COM5=ttyUSB0 ");
    EXPECT_THAT(NumbersFile(), ::testing::HasSubstr("COM4 usb 0403:6001 serial=B2 interface=00\n"));
}

TEST_F(AdapterNumbersTest, TheGroupToJoinIsNamedOnlyWhenJoiningItWouldGiveAccess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making device nodes and changing user needs root";
    // getgrnam's answers share one buffer.
    const group* found = ::getgrnam("dialout");
    const gid_t dialout = found != nullptr ? found->gr_gid : 0;
    found = ::getgrnam("users");
    const gid_t users = found != nullptr ? found->gr_gid : 0;
    if (dialout == 0 || users == 0)
        GTEST_SKIP() << "needs the groups dialout and users";
    constexpr uid_t kNobody = 65534;
    constexpr uid_t kSomeoneElse = 1000;
    // Seen by uid 65534 in no group but its own.
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
        gid_t group;
        const char* seen;
    } cases[] = {
        {"group may read and write", 0660, 0, dialout, "no, join dialout"},
        {"group may only read", 0640, 0, dialout, "no"},
        {"owner only", 0600, 0, dialout, "no"},
        {"another user's, with a group", 0600, kSomeoneElse, users, "no"},
        {"root's group", 0660, 0, 0, "no"},
        {"others may", 0606, 0, 0, "yes"},
        {"this user's", 0600, kNobody, 0, "yes"},
    };
    fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const std::string name = "ttyUSB" + std::to_string(k);
        devices.Plug(name, WithSerial("S" + std::to_string(k), "1-" + std::to_string(k + 1)));
        const fs::path node = source.devRoot / name;
        fs::remove(node);
        if (::mknod(node.c_str(), S_IFCHR | cases[k].mode, makedev(1, 3)) != 0)
            GTEST_SKIP() << "device nodes cannot be made here";
        ASSERT_EQ(::chown(node.c_str(), cases[k].owner, cases[k].group), 0);
        ASSERT_EQ(::chmod(node.c_str(), cases[k].mode), 0);
    }
    const std::string seen = OtherProgram([&] {
                                 if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                                     return std::string("no change of user");
                                 std::string text;
                                 for (const auto& [port, device] : platform::FindComDevices(Restarted()))
                                     text += device.path.filename().string() + ": " +
                                             (device.accessible ? "yes" : "no") +
                                             (device.group.empty() ? "" : ", join " + device.group) + "\n";
                                 return text;
                             }).Result();
    std::string expected;
    for (std::size_t k = 0; k < std::size(cases); ++k)
        expected += "ttyUSB" + std::to_string(k) + ": " + cases[k].seen + "\n";
    EXPECT_EQ(seen, expected) << "rows: owner and group as in the table";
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
