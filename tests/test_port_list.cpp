// Port discovery: the names taken from the system's device list, and the port list's
// selection as adapters come and go.

#include "link/port_list.h"
#include "platform/window/message_box.h"
#include "platform/window/win_app.h"
#include "platform/serial/dos_devices.h"
#include "tests/support/terminal_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A device list as the system gives it: names ending in NUL, an empty name at the end.
DeviceNameQuery ListOf(std::vector<std::string> names)
{
    // Captures the names by copy, since the returned query outlives this function's parameter. It
    // answers as the system call does: 0 with ERROR_INSUFFICIENT_BUFFER when the buffer is too
    // small, else the number of bytes written, terminators included.
    return [names](char* buffer, DWORD size) -> DWORD {
        std::string list;
        for (const auto& name : names)
            list += name + '\0';
        // The extra NUL is the empty name that closes the list: {"COM3"} becomes "COM3", NUL, NUL,
        // and the query returns 6. Without names the list is this one NUL.
        list += '\0';
        if (list.size() > size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, list.data(), list.size());
        return static_cast<DWORD>(list.size());
    };
}

TEST(EnumerateComPorts, TakesComNamesInAnyCaseAndSortsThemByNumber)
{
    // COM and COMX have no number, COM1A has a letter after it, LPT1 has another prefix and the
    // last number does not fit an int. Numeric order shows in 3 before 12, as text order would put
    // 12 first.
    EXPECT_THAT(EnumerateComPorts(ListOf({"COM3", "com12", "COM1", "COM", "COMX", "COM1A", "LPT1", "COM99999999999"})),
                ElementsAre(1, 3, 12));
}

TEST(EnumerateComPorts, GrowsItsBufferForALongListAndTakesTheFirst256Names)
{
    std::vector<std::string> names;
    // These stand before the ports, so an answer cut off at the first few thousand bytes would
    // hold no port at all.
    for (int i = 0; i < 2000; ++i)
        names.push_back("SOMEDEVICE" + std::to_string(i));  // pushes the list past 4096 bytes
    // Descending on purpose: taking the first 256 names and then sorting gives 45 to 300, while
    // sorting before the cut would give 1 to 256.
    for (int port = 300; port > 0; --port)
        names.push_back("COM" + std::to_string(port));
    const auto ports = EnumerateComPorts(ListOf(names));
    ASSERT_EQ(ports.size(), 256u);
    EXPECT_EQ(ports.front(), 45);  // 300 down to 45 are the first 256 taken
    EXPECT_EQ(ports.back(), 300);
}

TEST(EnumerateComPorts, AFailingOrEndlessListGivesNoPorts)
{
    // An error other than a too small buffer, so a larger buffer would not help.
    const DeviceNameQuery failing = [](char*, DWORD) -> DWORD {
        SetLastError(5);
        return 0;
    };
    // Calls every size too small. Growth of the buffer must therefore have a limit, or this test
    // would not end.
    const DeviceNameQuery endless = [](char*, DWORD) -> DWORD {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    };
    EXPECT_THAT(EnumerateComPorts(failing), IsEmpty());
    EXPECT_THAT(EnumerateComPorts(endless), IsEmpty());
}

// --- The list in the window ---

class PortListTest : public ::testing::Test {
protected:
    // The folder is shared by all the tests here, so it is emptied before each test as well as
    // after: a run that broke off may have left links in it.
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    static void Clear()
    {
        // The folder must exist already, as directory_iterator throws otherwise. Removing an entry
        // removes the link itself and leaves the device it points to.
        for (const auto& entry : fs::directory_iterator(PortsFolder()))
            fs::remove(entry.path());
    }
    // A port is a link named COM and its number, here to a device that is present without any
    // adapter. create_symlink throws if the name exists, so a port has to be unplugged before it
    // is plugged again.
    static void Plug(int port) { fs::create_symlink("/dev/null", PortsFolder() / ("COM" + std::to_string(port))); }
    static void Unplug(int port) { fs::remove(PortsFolder() / ("COM" + std::to_string(port))); }

    // Joins each row's text and its item data, as in "COM3=3", so that one matcher checks the
    // order, the texts and the numbers stored behind them.
    static std::vector<std::string> Items(CComboBox& list)
    {
        std::vector<std::string> items;
        for (int i = 0; i < list.GetCount(); ++i) {
            CString text;
            list.GetLBText(i, text);
            items.push_back(text + "=" + std::to_string(list.GetItemData(i)));
        }
        return items;
    }
    // Compares by text because a port's index shifts whenever a lower port comes or goes.
    static CString Selected(CComboBox& list)
    {
        CString text;
        list.GetLBText(list.GetCurSel(), text);
        return text;
    }
};

TEST_F(PortListTest, AtStartListsThePortsInNumericOrderWithTheLowestSelected)
{
    // Plugged in descending order, so the ascending list expected below cannot come from the order
    // of creation.
    for (int port : {12, 3, 1})
        Plug(port);
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        EXPECT_THAT(Items(dialog.m_cbPort), ElementsAre("<Select Port>=0", "COM1=1", "COM3=3", "COM12=12"));
        EXPECT_EQ(Selected(dialog.m_cbPort), "COM1");
        // The Qt widget is asked as well, so that the wrapper's idea of the selection and what the
        // operator sees must agree. Index 0 is the Select Port row, which makes COM1 index 1.
        EXPECT_EQ(Widget(dialog, IDC_PORT)->property("currentIndex").toInt(), 1);
    });
}

TEST_F(PortListTest, WithoutPortsOnlySelectPortIsListedAndSelected)
{
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        EXPECT_THAT(Items(dialog.m_cbPort), ElementsAre("<Select Port>=0"));
        EXPECT_EQ(dialog.m_cbPort.GetCurSel(), 0);
    });
}

// One change of adapters: the ports present when the window opens, the row then selected, what
// comes and goes before a single refresh, and the row that must be selected after it.
struct RescanCase {
    const char* name;
    std::vector<int> before;
    const char* selectedBefore;  // chosen by the operator before the change
    std::vector<int> plugged;
    std::vector<int> unplugged;
    bool selectNew;  // no port open
    const char* selectedAfter;
};

// A lost selection outweighs an arrival: with COM2 and COM3 present and COM3 selected, COM3 going
// while COM7 comes selects neither COM2 nor COM7. Of several new ports the number decides and not
// the order of plugging, hence 9 before 7 in the second row.
const RescanCase kRescans[] = {
    {"closed: a new port is selected", {3}, "COM3", {7}, {}, true, "COM7"},
    {"closed: of two new ports the lower", {3}, "COM3", {9, 7}, {}, true, "COM7"},
    {"open: the selection stays", {3}, "COM3", {7}, {}, false, "COM3"},
    {"the selected port goes: none, not another", {2, 3, 5}, "COM3", {}, {3}, true, "<Select Port>"},
    {"the selected port goes as another comes: none", {2, 3}, "COM3", {7}, {3}, true, "<Select Port>"},
    {"open: the selected port goes: none", {2, 3}, "COM3", {}, {3}, false, "<Select Port>"},
    {"the last port goes", {3}, "COM3", {}, {3}, true, "<Select Port>"},
    {"<Select Port> chosen, nothing new: the lowest", {3, 4}, "<Select Port>", {}, {}, true, "COM3"},
    {"open: the preferred port stays when others go", {2, 3, 5}, "COM5", {}, {2}, false, "COM5"},
};

TEST_F(PortListTest, ARescanSelectsTheNewPortOnlyWhileNoneIsOpen)
{
    for (const auto& c : kRescans) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each row has to empty the folder itself. The
        // dialog is new for each row too, which keeps a port awaited in one row from affecting the
        // next.
        Clear();
        for (int port : c.before)
            Plug(port);
        CHalvexTermDlg dialog;
        WithWindow(dialog, [&] {
            CComboBox& list = dialog.m_cbPort;
            // Looks the row up by its text, as its index depends on the ports present: COM3 is at
            // 1 when alone but at 2 beside COM2.
            for (int i = 0; i < list.GetCount(); ++i) {
                CString text;
                list.GetLBText(i, text);
                if (text == c.selectedBefore)
                    list.SetCurSel(i);
            }
            // Both loops run before the refresh, so it meets arrivals and departures as one
            // change.
            for (int port : c.plugged)
                Plug(port);
            for (int port : c.unplugged)
                Unplug(port);
            dialog.RefreshPortList(list, 0, c.selectNew);
            EXPECT_EQ(Selected(list), c.selectedAfter);
        });
    }
}

// A chosen port that went is waited for: nothing else is selected by itself, however
// often the list is refreshed and whatever appears, until it is back or the operator
// chooses a port.
TEST_F(PortListTest, AChosenPortThatWentIsAwaitedUntilItIsBackOrAnotherIsChosen)
{
    for (int port : {2, 3, 5})
        Plug(port);
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        CComboBox& list = dialog.m_cbPort;
        // Row 0 is Select Port and row 1 is COM2, so row 2 is COM3.
        list.SetCurSel(2);
        ASSERT_EQ(Selected(list), "COM3");
        Unplug(3);
        dialog.RefreshPortList(list, 0, true);
        EXPECT_EQ(Selected(list), "<Select Port>");
        Plug(7);
        // Refreshed twice because COM7 is new to the first call and already listed for the second;
        // neither may select it while COM3 is awaited.
        dialog.RefreshPortList(list, 0, true);
        dialog.RefreshPortList(list, 0, true);
        EXPECT_THAT(Items(list), ElementsAre("<Select Port>=0", "COM2=2", "COM5=5", "COM7=7"));
        EXPECT_EQ(Selected(list), "<Select Port>");
        Plug(3);
        Plug(4);
        dialog.RefreshPortList(list, 0, true);
        EXPECT_EQ(Selected(list), "COM3") << "back, and chosen over the new COM4";

        // Once it is back, or the operator has chosen, the usual rules hold again.
        Unplug(3);
        dialog.RefreshPortList(list, 0, true);
        ASSERT_EQ(Selected(list), "<Select Port>");
        // With COM3 gone the rows are Select Port, COM2, COM4, COM5 and COM7. This choice ends the
        // wait, which is why the new COM9 is selected below.
        list.SetCurSel(2);  // the operator chooses COM4
        Plug(9);
        dialog.RefreshPortList(list, 0, true);
        EXPECT_EQ(Selected(list), "COM9");
    });
}

TEST_F(PortListTest, EachPortShowsItsDeviceAsATooltip)
{
    Plug(4);
    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        auto* combo = qobject_cast<QComboBox*>(Widget(dialog, IDC_PORT));
        // Leaves the lambda on a failed cast, before the pointer is used.
        ASSERT_NE(combo, nullptr);
        // Row 1 is COM4, after Select Port. The tooltip names the link's target and not the link.
        EXPECT_EQ(combo->itemData(1, Qt::ToolTipRole).toString().toStdString(), "/dev/null");
    });
}

TEST(PortToolTip, ShowsTheDeviceTheAdapterAndHowToBeAllowedToOpenIt)
{
    // Made-up device descriptions let every line be checked without hardware. Fields a row leaves
    // out keep their defaults, and an absent detail adds no line. The advice depends on the group:
    // dialout is one to join, while for root the tip only says to ask for access.
    const struct {
        platform::ComDevice device;
        const char* tip;
    } cases[] = {
        {{.path = "/dev/ttyS0"}, "/dev/ttyS0"},
        {{.path = "/dev/ttyUSB0", .manufacturer = "FTDI", .product = "FT232R USB UART", .serial = "A50285BI"},
         "/dev/ttyUSB0\nFTDI FT232R USB UART\nSerial number A50285BI"},
        {{.path = "/dev/ttyACM0", .product = "Uno", .accessible = false, .group = "dialout"},
         "/dev/ttyACM0\nUno\nYou may not open this device. To be allowed, join the group \"dialout\" "
         "(sudo usermod -aG dialout $USER) and log in again."},
        {{.path = "/dev/ttyS4", .accessible = false, .group = "root"},
         "/dev/ttyS4\nYou may not open this device. Ask for read and write access to it."},
        {{.path = "/dev/ttyUSB2",
          .product = "Console cable",
          .accessible = false,
          .group = "dialout",
          .systemConsole = true},
         "/dev/ttyUSB2\nSystem console: the kernel writes its messages here.\nConsole cable\nYou may not open this "
         "device. To be allowed, join the group \"dialout\" (sudo usermod -aG dialout $USER) and log in again."},
        // What an adapter says of itself is anyone's to choose: it makes no line of its
        // own and reorders nothing.
        {{.path = "/dev/ttyUSB1",
          .manufacturer = "<b>Evil</b>\nYou may open it",
          .product = "\u202Etrats",
          .serial = "<!--"},
         "/dev/ttyUSB1\n<b>Evil</b>\\u000AYou may open it \\u202Etrats\nSerial number <!--"},
    };
    // In the last row the line break and the direction override come out as visible escapes, while
    // the angle brackets stay as they are.
    for (const auto& c : cases)
        EXPECT_EQ(PortToolTip(c.device), c.tip);
}

// What the system said is shown as plain text: the box's second text whatever it looks
// like, a tooltip that looks like markup as the text it is. With five holders listed and
// the rest counted, the box fits on a 1024-pixel screen.
TEST(OutsideTextShown, ABoxAndATooltipShowMarkupAsText)
{
    std::string holders;
    // The first holder's name opens a markup comment that is not closed: shown as rich text, it
    // would swallow all that follows, the later holders included.
    for (int pid = 100; pid < 105; ++pid)
        holders += (holders.empty() ? "<b>x</b><!--, pid " : "; long-named-prog, pid ") + std::to_string(pid);
    const std::string details = "COM4 is /tmp/" + std::string(100, 'p') + "/<i>COM4</i>: another program holds it (" +
                                holders + " \u2026 and 295 more).";
    // None of these starting values meets the expectations below, so the test also fails if the
    // box does not appear or its label is not found.
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextFormat mainFormat = Qt::AutoText;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int height = 0;
    {
        // Must be in place before AfxMessageBox, which returns only once the box is answered. The
        // callback copies what the checks need while the box still exists.
        const NextBox look(
            [&](QMessageBox& box) {
                // Found by the object name Qt gives this label, because QMessageBox has no getter
                // for the format of its second text.
                if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
                    shown = label->text();
                    format = label->textFormat();
                }
                mainFormat = box.textFormat();
                caption = box.windowTitle();
                icon = box.icon();
                height = box.frameGeometry().height();
            },
            QMessageBox::Ok);
        AfxMessageBox("Could not open COM port", MB_OK, details);
    }
    EXPECT_EQ(shown.toStdString(), details);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(mainFormat, Qt::PlainText);
    EXPECT_GT(height, 0);
    EXPECT_LT(height, 1024);
    // Its caption is the program's name, and a failure warns.
    EXPECT_EQ(caption.toStdString(), AfxGetApp()->m_pszAppName);
    EXPECT_EQ(icon, QMessageBox::Warning);

    // A question asks, with Yes and No.
    QMessageBox::StandardButtons buttons;
    {
        const NextBox ask(
            [&](QMessageBox& box) {
                icon = box.icon();
                caption = box.windowTitle();
                buttons = box.standardButtons();
            },
            QMessageBox::No);
        EXPECT_EQ(AfxMessageBox("Connect anyway?", MB_YESNO), IDNO);
    }
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(caption.toStdString(), AfxGetApp()->m_pszAppName);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);

    CHalvexTermDlg dialog;
    WithWindow(dialog, [&] {
        // The first text looks like markup and the second merely contains some of its characters.
        for (const std::string tip : {"<b>bold</b>\nsecond line", "a < b & c\nplain"}) {
            SCOPED_TRACE(tip);
            dialog.m_cbPort.SetItemToolTip(0, tip);
            const QString given =
                qobject_cast<QComboBox*>(Widget(dialog, IDC_PORT))->itemData(0, Qt::ToolTipRole).toString();
            QTextDocument document;
            // Makes the same choice between rich and plain text as Qt does for a tooltip. Either
            // way the original must come back, so text taken as rich needs its markup escaped and
            // its line break turned into one HTML keeps.
            if (Qt::mightBeRichText(given))
                document.setHtml(given);
            else
                document.setPlainText(given);
            EXPECT_EQ(document.toPlainText().toStdString(), tip);
        }
    });
}

}  // namespace
