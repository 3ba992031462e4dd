// The entry point of tests that build windows: an application object, Qt's offscreen
// platform with a desktop's screen, and a profile folder and ports folder of the run's
// own, so that no test touches the user's settings or the machine's serial devices.

#include "platform/serial/com_names.h"
#include "platform/window/win_app.h"
#include "ui/version.h"

#include <QByteArray>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

namespace {

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp(nullptr) {}
};

CTestApp g_testApp;

// Each test starts with an empty profile folder and ports folder, whatever the tests
// before it in the same process left there.
class EmptyFolders : public ::testing::EmptyTestEventListener {
public:
    explicit EmptyFolders(std::vector<std::filesystem::path> folders) : m_folders(std::move(folders)) {}
    void OnTestStart(const ::testing::TestInfo&) override
    {
        std::error_code ignored;
        for (const auto& folder : m_folders)
            for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
                std::filesystem::remove_all(entry.path(), ignored);
    }

private:
    std::vector<std::filesystem::path> m_folders;
};

std::filesystem::path MakeScratch(const char* pattern)
{
    std::string path = std::string("/tmp/") + pattern;
    return mkdtemp(path.data());
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Offscreen always, on a desktop's screen unless the test names another: the
    // platform's own 800 x 800 is no screen a window is drawn for.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen:")))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" HALVEX_TEST_SCREENS "/1920x1080.json");
    const auto config = MakeScratch("halvex-config-XXXXXX");
    const auto ports = MakeScratch("halvex-ports-XXXXXX");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv(version::kPortsVariable, ports.c_str(), 1);
    if (!AfxWinInit(argc, argv))
        return 1;
    AfxGetApp()->SetRegistryKey(version::kCompanyName);
    platform::SetProgramPorts({.variable = version::kPortsVariable});

    ::testing::UnitTest::GetInstance()->listeners().Append(new EmptyFolders({config, ports}));
    const int status = RUN_ALL_TESTS();
    AfxWinTerm();
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
    std::filesystem::remove_all(ports, ignored);
    return status;
}
