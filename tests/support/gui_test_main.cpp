// The entry point of tests that build windows: an application object, Qt's offscreen
// platform, and a profile folder and ports folder of the run's own, so that no test
// touches the user's settings or the machine's serial devices.

#include "platform/win_app.h"

#include <QByteArray>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp(nullptr) {}
};

CTestApp g_testApp;

std::filesystem::path MakeScratch(const char* pattern)
{
    std::string path = std::string("/tmp/") + pattern;
    return mkdtemp(path.data());
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto config = MakeScratch("halvex-config-XXXXXX");
    const auto ports = MakeScratch("halvex-ports-XXXXXX");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("HALVEXTERM_PORTS", ports.c_str(), 1);
    if (!AfxWinInit(argc, argv))
        return 1;
    AfxGetApp()->SetRegistryKey("Halvex Zorizerezer");

    const int status = RUN_ALL_TESTS();
    AfxWinTerm();
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
    std::filesystem::remove_all(ports, ignored);
    return status;
}
