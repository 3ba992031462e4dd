#pragma once
// Device-change notifications: device nodes and port links appearing and going, seen
// through inotify on /dev, /dev/pts and the ports folder, reach a window as
// WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE.

#include "platform/win_types.h"

#include <QObject>
#include <filesystem>
#include <vector>

class QSocketNotifier;

class DeviceWatch : public QObject {
public:
    // Watches the folders for the window `hWnd`; folders that do not exist are skipped.
    DeviceWatch(HWND hWnd, const std::vector<std::filesystem::path>& folders, QObject* parent);
    ~DeviceWatch() override;

    // /dev, /dev/pts and the ports folder of the COM names; the folder alone when
    // devices are not detected.
    static std::vector<std::filesystem::path> SystemFolders();

private:
    void ReadEvents();

    HWND m_hWnd;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
