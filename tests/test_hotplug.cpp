// Adapters plugged in and pulled out: device notifications, debounced, refresh the port
// list, which follows the reappearing port only while none is open.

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
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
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

TEST(HotPlug, WhenTheSelectedPortVanishesTheLowestRemainingIsSelected)
{
    MessageRecorder messages;
    auto low = StartInstrument(InstrumentOn(2));
    auto high = StartInstrument(InstrumentOn(6));
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        dialog.m_cbPort.SetCurSel(2);
        ASSERT_EQ(Selected(dialog.m_cbPort), "COM6");
        high->Unplug();
        ASSERT_TRUE(WaitUntil([&] { return !Lists(dialog.m_cbPort, "COM6"); }));
        EXPECT_EQ(Selected(dialog.m_cbPort), "COM2");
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
        EXPECT_EQ(Selected(dialog.m_cbPort), "COM4");

        detected.devices.Plug("ttyUSB1", Adapter("A50285BI", "2-1"));
        ASSERT_TRUE(WaitUntil([&] { return Lists(dialog.m_cbPort, "COM3"); }));
        EXPECT_EQ(Selected(dialog.m_cbPort), "COM3");
        EXPECT_EQ(platform::ComDevicePath(platform::SystemComNameSource(), 3), detected.devices.DevRoot() / "ttyUSB1");
    });
}

}  // namespace
