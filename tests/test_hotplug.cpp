// Adapters plugged in and pulled out, and their nodes' group and mode changed: device
// notifications, debounced, refresh the port list, which follows a new port only while
// none is open, and waits for a chosen port that went rather than select another.

#include "platform/serial/com_names.h"
#include "platform/system/config_folder.h"
#include "tests/support/fake_devices.h"
#include "tests/support/terminal_window.h"
#include "ui/version.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

CString Selected(CComboBox& list)
{
    CString text;
    list.GetLBText(list.GetCurSel(), text);
    return text;
}

bool Lists(CComboBox& list, const CString& name)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        CString text;
        list.GetLBText(i, text);
        if (text == name)
            return true;
    }
    return false;
}

// Counts the refreshes of the port list: each one empties the list first.
class RefreshCounter {
public:
    explicit RefreshCounter(CHalvexTermDlg& dialog)
    {
        auto* combo = qobject_cast<QComboBox*>(Widget(dialog, IDC_PORT));
        QObject::connect(combo->model(), &QAbstractItemModel::rowsRemoved, combo, [this] {
            ++count;
            last.restart();
        });
    }
    int count = 0;
    QElapsedTimer last;
};

TEST(HotPlug, ABurstOfNotificationsGivesOneRefreshHalfASecondAfterTheLast)
{
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        RefreshCounter refreshes(dialog);
        QElapsedTimer sinceLast;
        for (const UINT event : {DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, DBT_DEVICEARRIVAL}) {
            dialog.SendMessage(WM_DEVICECHANGE, event);
            sinceLast.start();
            QTest::qWait(200);
        }
        EXPECT_EQ(refreshes.count, 0);
        ASSERT_TRUE(WaitUntil([&] { return refreshes.count > 0; }));
        EXPECT_GE(sinceLast.elapsed(), 500);
        QTest::qWait(600);
        EXPECT_EQ(refreshes.count, 1);

        constexpr UINT kDevNodesChanged = 0x0007;
        dialog.SendMessage(WM_DEVICECHANGE, kDevNodesChanged);
        QTest::qWait(700);
        EXPECT_EQ(refreshes.count, 1);
    });
}

TEST(HotPlug, AReappearingPortIsSelectedWhileNoneIsOpen)
{
    auto low = StartInstrument(InstrumentOn(2));
    auto adapter = StartInstrument(InstrumentOn(5));
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        ASSERT_EQ(Selected(dialog.m_cbPort), "COM2");
        adapter->Unplug();
        ASSERT_TRUE(WaitUntil([&] { return !Lists(dialog.m_cbPort, "COM5"); }));
        ASSERT_TRUE(adapter->Plug());
        ASSERT_TRUE(WaitUntil([&] { return Lists(dialog.m_cbPort, "COM5"); }));
        EXPECT_EQ(Selected(dialog.m_cbPort), "COM5");
    });
}

TEST(HotPlug, ANewPortWhileConnectedLeavesTheSelectionAlone)
{
    MessageRecorder messages;
    auto connected = StartInstrument(InstrumentOn(2));
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        ConnectBlind(dialog);
        auto adapter = StartInstrument(InstrumentOn(7));
        ASSERT_TRUE(WaitUntil([&] { return Lists(dialog.m_cbPort, "COM7"); }));
        EXPECT_EQ(Selected(dialog.m_cbPort), "COM2");
    });
}

// Two instruments, COM1 and COM2, and the window connected to COM1, whose adapter is
// then pulled. Whatever the operator does next, no byte reaches COM2: the port list
// waits for COM1 rather than moving to another instrument.
struct TwoInstruments {
    MessageRecorder messages;
    std::unique_ptr<CSimulator> first = StartInstrument(InstrumentOn(1));
    std::unique_ptr<CSimulator> second = StartInstrument(InstrumentOn(2));

    // Inside the window: connected to COM1, then its adapter pulled and the list refreshed.
    // The operator may have put the list on "<Select Port>" while connected.
    void ConnectAndPullTheFirst(CHalvexTermDlg& dialog, bool quiet, bool listOnSelectPort = false)
    {
        ASSERT_EQ(Selected(dialog.m_cbPort), "COM1");
        Click(dialog, IDC_CONNECT);
        ASSERT_TRUE(dialog.m_port.IsOpen());
        if (quiet)
            Click(dialog, IDC_QUIET_DISCONNECT);
        if (listOnSelectPort)
            dialog.m_cbPort.SetCurSel(0);
        first->Unplug();
        ASSERT_TRUE(WaitUntil([&] {
            return !Lists(dialog.m_cbPort, "COM1") && Transcript(dialog).ends_with("== Disconnected ==\r\n\r\n");
        }));
        EXPECT_EQ(Selected(dialog.m_cbPort), "<Select Port>");
        messages.shown.clear();
    }
};

// What went out went before the action returned; a moment lets it reach the instrument.
std::string ReceivedSoon(CSimulator& instrument)
{
    instrument.WaitForReceived("\n", std::chrono::milliseconds(200));
    return instrument.Received();
}

void TypeInto(CHalvexTermDlg& dialog, int id, const char* text)
{
    Widget(dialog, id)->setFocus();
    QTest::keyClicks(Widget(dialog, id), text);
}

TEST(HotPlug, AfterTheChosenPortWentNothingReachesAnotherInstrument)
{
    const std::string selectPortFirst = "Please select a COM port first.";
    const std::string mustConnect = "You must select a COM port and Connect before you can send a command.";
    const struct {
        const char* name;
        bool quiet;
        std::function<void(CHalvexTermDlg&)> act;
        std::vector<std::string> boxes;
        bool listOnSelectPort = false;
    } cases[] = {
        {"Enter in the command box",
         false,
         [](CHalvexTermDlg& dialog) {
             TypeInto(dialog, IDC_COMMAND, "LAS:OUT 1");
             QTest::keyClick(Widget(dialog, IDC_COMMAND), Qt::Key_Return);
         },
         {selectPortFirst, mustConnect}},
        {"Enter in the transcript, Quiet disconnect ticked",
         true,
         [](CHalvexTermDlg& dialog) {
             TypeInto(dialog, IDC_TERMINAL, "LAS:OUT 1");
             QTest::keyClick(Widget(dialog, IDC_TERMINAL), Qt::Key_Return);
         },
         {selectPortFirst}},
        // "Send" is greyed while disconnected; its command, as the dialog's default, still comes.
        {"Send",
         false,
         [](CHalvexTermDlg& dialog) {
             dialog.m_edCommand.SetWindowText("LAS:OUT 1");
             dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
         },
         {selectPortFirst, mustConnect}},
        {"Connect", false, [](CHalvexTermDlg& dialog) { Click(dialog, IDC_CONNECT); }, {selectPortFirst}},
        {"Connect, the list put on <Select Port> while connected",
         false,
         [](CHalvexTermDlg& dialog) { Click(dialog, IDC_CONNECT); },
         {selectPortFirst},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoInstruments bench;
        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            bench.ConnectAndPullTheFirst(dialog, c.quiet, c.listOnSelectPort);
            c.act(dialog);
            EXPECT_EQ(bench.messages.Texts(), c.boxes);
            EXPECT_FALSE(dialog.m_port.IsOpen());
            EXPECT_EQ(ReceivedSoon(*bench.second), "");
        });
    }
}

TEST(HotPlug, TheChosenPortIsSelectedWhenItComesBackAndOthersMeanwhileAreOnlyListed)
{
    TwoInstruments bench;
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        bench.ConnectAndPullTheFirst(dialog, false);
        auto third = StartInstrument(InstrumentOn(3));
        ASSERT_TRUE(WaitUntil([&] { return Lists(dialog.m_cbPort, "COM3"); }));
        EXPECT_EQ(Selected(dialog.m_cbPort), "<Select Port>");

        bench.first->ClearReceived();
        ASSERT_TRUE(bench.first->Plug());
        ASSERT_TRUE(WaitUntil([&] { return Lists(dialog.m_cbPort, "COM1"); }));
        EXPECT_EQ(Selected(dialog.m_cbPort), "COM1");
        TypeInto(dialog, IDC_COMMAND, "LAS:OUT 1");
        QTest::keyClick(Widget(dialog, IDC_COMMAND), Qt::Key_Return);
        EXPECT_TRUE(bench.first->WaitForReceived("LAS:OUT 1\r\n", std::chrono::seconds(2)));
        EXPECT_EQ(ReceivedSoon(*bench.second), "");
        EXPECT_EQ(ReceivedSoon(*third), "");
    });
}

// Points the run's ports folder elsewhere for one test.
class PortsFolderOverride {
public:
    explicit PortsFolderOverride(const std::filesystem::path& folder) : m_saved(PortsFolder())
    {
        setenv(version::kPortsVariable, folder.c_str(), 1);
    }
    ~PortsFolderOverride() { setenv(version::kPortsVariable, m_saved.c_str(), 1); }

private:
    std::filesystem::path m_saved;
};

TEST(HotPlug, APortsFolderMadeAfterStartOrMadeAgainIsFollowed)
{
    namespace fs = std::filesystem;
    const fs::path base = PortsFolder();
    const fs::path folder = base / "later" / "ports";  // neither level there at start
    PortsFolderOverride elsewhere(folder);
    std::vector<std::unique_ptr<CSimulator>> instruments;
    auto startOn = [&](const fs::path& where, int comNumber) {
        SimOptions options = InstrumentOn(comNumber);
        options.portsFolder = where;
        instruments.push_back(StartInstrument(std::move(options)));
    };
    auto listed = [](CHalvexTermDlg& dialog, int comNumber) {
        return WaitUntil([&] { return Lists(dialog.m_cbPort, "COM" + std::to_string(comNumber)); });
    };

    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        // It arrives holding a port already: made elsewhere and moved in.
        fs::create_directory(base / "later");
        startOn(base / "staged", 3);
        fs::rename(base / "staged", folder);
        ASSERT_TRUE(listed(dialog, 3));
        startOn(folder, 4);  // only a watch on the folder itself sees this one
        ASSERT_TRUE(listed(dialog, 4));

        const std::pair<const char*, std::function<void()>> goings[] = {
            {"moved away", [&] { fs::rename(folder, base / "moved"); }},
            {"deleted", [&] { fs::remove_all(folder); }},
        };
        int next = 5;
        for (const auto& [how, go] : goings) {
            SCOPED_TRACE(how);
            go();
            ASSERT_TRUE(WaitUntil([&] { return !Lists(dialog.m_cbPort, "COM" + std::to_string(next - 1)); }));
            startOn(folder, next);  // makes the folder again
            ASSERT_TRUE(listed(dialog, next));
            startOn(folder, next + 1);
            ASSERT_TRUE(listed(dialog, next + 1));
            next += 2;
        }
    });
}

// Detection on, over a fake device tree, with adapters' numbers kept in the run's
// configuration folder, for one test.
class DetectedDevices {
public:
    DetectedDevices() : m_saved(PortsFolder())
    {
        unsetenv(version::kPortsVariable);
        platform::SetProgramPorts(
            {.variable = version::kPortsVariable,
             .numbersFile = platform::VendorConfigFolder(version::kCompanyName) / version::kComNumbersFile,
             .sysRoot = devices.SysRoot(),
             .devRoot = devices.DevRoot()});
    }
    ~DetectedDevices()
    {
        setenv(version::kPortsVariable, m_saved.c_str(), 1);
        platform::SetProgramPorts({.variable = version::kPortsVariable});
    }
    FakeDevices devices;

private:
    std::filesystem::path m_saved;
};

FakeAdapter Adapter(const char* serial, const char* busPath)
{
    FakeAdapter adapter;
    adapter.serial = serial;
    adapter.busPath = busPath;
    return adapter;
}

TEST(HotPlug, AnAdapterIsListedAndSelectedUnderItsOwnNumberWhereverItIsPlugged)
{
    DetectedDevices detected;
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        auto* combo = qobject_cast<QComboBox*>(Widget(dialog, IDC_PORT));
        FakeAdapter first = Adapter("A50285BI", "1-1");
        first.manufacturer = "Halvex Inc. \u00ae";  // the kernel gives descriptor strings in UTF-8
        detected.devices.Plug("ttyUSB0", first);
        ASSERT_TRUE(WaitUntil([&] { return Lists(dialog.m_cbPort, "COM3"); }));
        EXPECT_EQ(Selected(dialog.m_cbPort), "COM3");
        EXPECT_EQ(combo->itemData(dialog.m_cbPort.GetCurSel(), Qt::ToolTipRole).toString(),
                  QString::fromStdString((detected.devices.DevRoot() / "ttyUSB0").string()) +
                      QString::fromUtf8("\nHalvex Inc. \u00ae FT232R USB UART\nSerial number A50285BI"));

        detected.devices.Unplug("ttyUSB0");
        ASSERT_TRUE(WaitUntil([&] { return !Lists(dialog.m_cbPort, "COM3"); }));
        detected.devices.Plug("ttyUSB0", Adapter("B2", "1-2"));  // COM3 stays the first one's
        ASSERT_TRUE(WaitUntil([&] { return Lists(dialog.m_cbPort, "COM4"); }));
        EXPECT_EQ(Selected(dialog.m_cbPort), "<Select Port>") << "another instrument than the chosen one";

        // The chosen adapter, back in another socket under another kernel name.
        detected.devices.Plug("ttyUSB1", Adapter("A50285BI", "2-1"));
        ASSERT_TRUE(WaitUntil([&] { return Lists(dialog.m_cbPort, "COM3"); }));
        EXPECT_EQ(Selected(dialog.m_cbPort), "COM3");
        EXPECT_EQ(platform::ComDevicePath(platform::SystemComNameSource(), 3), detected.devices.DevRoot() / "ttyUSB1");
    });
}

// A machine whose kernel console is its first UART, as on a headless lab PC or a board:
// Connect or Enter on it would change the console's line and write into it.
TEST(HotPlug, TheSystemConsoleIsListedButNotSelectedAtStart)
{
    const struct {
        const char* name;
        std::vector<std::string> uarts;
        const char* selected;
    } cases[] = {
        {"beside another UART", {"ttyS0", "ttyS1"}, "COM2"},
        {"alone", {"ttyS0"}, "<Select Port>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DetectedDevices detected;
        detected.devices.Console("tty0 ttyS0");
        for (const std::string& uart : c.uarts)
            detected.devices.Uart(uart, 4);
        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            auto* combo = qobject_cast<QComboBox*>(Widget(dialog, IDC_PORT));
            const int console = combo->findText("COM1");
            ASSERT_GE(console, 0);
            EXPECT_EQ(Selected(dialog.m_cbPort), c.selected);
            EXPECT_EQ(combo->itemData(console, Qt::ToolTipRole).toString(),
                      QString::fromStdString((detected.devices.DevRoot() / "ttyS0").string()) +
                          "\nSystem console: the kernel writes its messages here.");
        });
    }
}

TEST(HotPlug, TheConsoleIsSelectedOnlyAsTheOperatorsChoiceWhichStands)
{
    DetectedDevices detected;
    detected.devices.Console("tty0 ttyS0");
    detected.devices.Uart("ttyS0", 4);
    detected.devices.Uart("ttyS1", 4);
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        CComboBox& list = dialog.m_cbPort;
        ASSERT_EQ(Selected(list), "COM2");
        list.SetCurSel(0);  // "<Select Port>": a refresh falls to the lowest port but the console
        dialog.RefreshPortList(list, 0, true);
        EXPECT_EQ(Selected(list), "COM2");

        detected.devices.Plug("ttyUSB0", Adapter("A50285BI", "1-1"));
        ASSERT_TRUE(WaitUntil([&] { return Lists(list, "COM3"); }));
        EXPECT_EQ(Selected(list), "COM3") << "a new adapter, as ever";

        list.SetCurSel(1);
        ASSERT_EQ(Selected(list), "COM1");
        detected.devices.Unplug("ttyUSB0");
        ASSERT_TRUE(WaitUntil([&] { return !Lists(list, "COM3"); }));
        EXPECT_EQ(Selected(list), "COM1");

        // Chosen, it is awaited like any port when its node goes, and selected when back.
        std::filesystem::remove(detected.devices.DevRoot() / "ttyS0");
        ASSERT_TRUE(WaitUntil([&] { return !Lists(list, "COM1"); }));
        EXPECT_EQ(Selected(list), "<Select Port>");
        detected.devices.Node("ttyS0");
        ASSERT_TRUE(WaitUntil([&] { return Lists(list, "COM1"); }));
        EXPECT_EQ(Selected(list), "COM1");
    });
}

// Whether a user may open a port is judged by the real user and group; this process
// stays root otherwise, so it can make and change nodes meanwhile.
class SeenAsUser {
public:
    SeenAsUser(uid_t user, gid_t group)
    {
        m_saved =
            ::getresuid(&m_uid[0], &m_uid[1], &m_uid[2]) == 0 && ::getresgid(&m_gid[0], &m_gid[1], &m_gid[2]) == 0;
        m_changed =
            m_saved && ::setresgid(group, m_gid[1], m_gid[2]) == 0 && ::setresuid(user, m_uid[1], m_uid[2]) == 0;
    }
    ~SeenAsUser()
    {
        if (m_saved &&
            (::setresuid(m_uid[0], m_uid[1], m_uid[2]) != 0 || ::setresgid(m_gid[0], m_gid[1], m_gid[2]) != 0))
            std::abort();  // the tests after this one would run as someone else
    }
    SeenAsUser(const SeenAsUser&) = delete;
    SeenAsUser& operator=(const SeenAsUser&) = delete;
    bool Changed() const { return m_changed; }

private:
    uid_t m_uid[3] {};
    gid_t m_gid[3] {};
    bool m_saved = false;
    bool m_changed = false;
};

// The kernel makes an adapter's node root:root 0600, and udev gives it to dialout 0660
// a moment later, sometimes seconds later: the list follows the change, not only the
// node's coming.
TEST(HotPlug, ThePortsTooltipFollowsItsNodesGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making device nodes and seeing them as another user needs root";
    const group* dialout = ::getgrnam("dialout");
    if (dialout == nullptr)
        GTEST_SKIP() << "needs the group dialout";
    const gid_t dialoutGid = dialout->gr_gid;
    DetectedDevices detected;
    namespace fs = std::filesystem;
    fs::permissions(detected.devices.Root(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const fs::path node = detected.devices.DevRoot() / "ttyUSB0";
    const QString tip = QString::fromStdString(node.string()) + "\nFTDI FT232R USB UART\nSerial number A50285BI";

    SeenAsUser user(65534, dialoutGid);  // a user in dialout
    if (!user.Changed())
        GTEST_SKIP() << "the real user cannot be changed here";
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        auto* combo = qobject_cast<QComboBox*>(Widget(dialog, IDC_PORT));
        const auto tipOfCom3 = [&] {
            const int index = combo->findText("COM3");
            return index < 0 ? QString() : combo->itemData(index, Qt::ToolTipRole).toString();
        };
        detected.devices.Plug("ttyUSB0", Adapter("A50285BI", "1-1"));
        fs::remove(node);
        if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            GTEST_SKIP() << "device nodes cannot be made here";
        ASSERT_TRUE(WaitUntil([&] { return tipOfCom3().startsWith(tip + "\nYou may not open this device."); }))
            << tipOfCom3().toStdString();

        ASSERT_EQ(::chown(node.c_str(), 0, dialoutGid), 0);
        ASSERT_EQ(::chmod(node.c_str(), 0660), 0);
        EXPECT_TRUE(WaitUntil([&] { return tipOfCom3() == tip; })) << tipOfCom3().toStdString();
    });
}

}  // namespace
