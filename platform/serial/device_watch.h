#pragma once
// Device-change notifications: device nodes and port links appearing, changing owner,
// group or mode, and going, seen through inotify on /dev, /dev/pts and the ports folder,
// reach whoever watches as a call that says whether something arrived or went (a dialog
// turns it into WM_DEVICECHANGE).

#include <QObject>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QSocketNotifier;

class DeviceWatch : public QObject {
public:
    // Watches the folders; `changed(true)` after arrivals (an entry made, or a device
    // node's owner, group or mode changed), `changed(false)` after removals (both,
    // arrivals first, when a batch of events holds both). A folder that does not exist,
    // or goes away, is waited for through its nearest existing ancestor; when it appears
    // it is watched again, and its appearance is an arrival (it may hold links already),
    // its going a removal.
    DeviceWatch(std::function<void(bool arrived)> changed, const std::vector<std::filesystem::path>& folders,
                QObject* parent);
    ~DeviceWatch() override;

    // /dev, /dev/pts and the ports folder of the COM names; the folder alone when
    // devices are not detected.
    static std::vector<std::filesystem::path> SystemFolders();

private:
    struct Followed {
        std::filesystem::path folder;  // absolute
        int wd = -1;                   // the watch on the folder, or on its nearest ancestor
        std::string awaited;           // the ancestor's entry that leads to the folder; empty
                                       // while the folder itself is watched
    };

    // Watches the folder, or else its nearest existing ancestor; true when it is the
    // folder itself. Watches nothing uses any more are dropped.
    bool Arm(Followed& followed);
    void DropUnused(const std::vector<int>& watches);
    void ReadEvents();

    std::function<void(bool arrived)> m_changed;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<Followed> m_followed;
};
