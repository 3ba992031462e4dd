/*
 * Keeps the pictures of each icon id as raw pixels and makes Qt icons from them on demand.
 * RegisterIconResource stores the pixels, LoadIconResource builds a QIcon at the first request and
 * keeps it for later ones, and SaveIconImage goes back to the raw pixels. These three share one
 * registry under its mutex. An HICON points straight at an IconRecord, which QIconOf reads without
 * taking the lock.
 */
#include "platform/window/icon_qt.h"

#include <QImage>
#include <QPixmap>
#include <map>
#include <memory>
#include <mutex>

struct IconRecord {
    QIcon icon;
};

namespace {

struct IconRegistry {
    std::mutex mutex;
    std::map<UINT, std::vector<IconImage>> images;
    std::map<UINT, std::unique_ptr<IconRecord>> loaded;
};

// Never destroyed: icons are process-long resources, and pictures must not outlive the
// GUI application at exit.
IconRegistry& Registry()
{
    static auto* registry = new IconRegistry;
    return *registry;
}

}  // namespace

void RegisterIconResource(UINT id, std::vector<IconImage> images)
{
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.images[id] = std::move(images);
    registry.loaded.erase(id);
}

HICON LoadIconResource(UINT id)
{
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    if (auto it = registry.loaded.find(id); it != registry.loaded.end())
        return it->second.get();
    const auto images = registry.images.find(id);
    if (images == registry.images.end())
        return nullptr;
    auto record = std::make_unique<IconRecord>();
    for (const auto& image : images->second) {
        // The row length is given in bytes: a picture 32 pixels wide has rows of 128. QImage
        // trusts these figures, so argb must really hold size * size pixels.
        QImage picture(reinterpret_cast<const uchar*>(image.argb.data()), image.size, image.size,
                       image.size * static_cast<int>(sizeof(std::uint32_t)), QImage::Format_ARGB32);
        // The QImage only borrows the registered vector's memory; the copy owns its pixels, so the
        // icon does not depend on that vector.
        record->icon.addPixmap(QPixmap::fromImage(picture.copy()));
    }
    return registry.loaded.emplace(id, std::move(record)).first->second.get();
}

bool SaveIconImage(UINT id, int size, const std::string& path)
{
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    const auto images = registry.images.find(id);
    if (images == registry.images.end())
        return false;
    for (const auto& image : images->second) {
        // Only an exact size will do; no other picture is scaled to fit.
        if (image.size != size)
            continue;
        const QImage picture(reinterpret_cast<const uchar*>(image.argb.data()), image.size, image.size,
                             image.size * static_cast<int>(sizeof(std::uint32_t)), QImage::Format_ARGB32);
        return picture.save(QString::fromStdString(path), "PNG");
    }
    return false;
}

QIcon QIconOf(HICON icon)
{
    return icon != nullptr ? icon->icon : QIcon();
}
