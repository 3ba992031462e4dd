// Writes the application icon as the files of an icon theme, so the desktop shows the
// pictures the windows use: <dir>/<n>x<n>/apps/<app-id>.png for each size named, and
// <dir>/scalable/apps/<app-id>.svg for "scalable".

#include "platform/window/icon.h"
#include "ui/app_icon.h"
#include "ui/resource.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: " << argv[0] << " <icon theme folder> <application id> <size>|scalable...\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::string appId = argv[2];

    // Every picture is drawn first, so that a wrong argument writes nothing.
    std::vector<IconImage> images;
    bool scalable = false;
    for (int arg = 3; arg < argc; ++arg) {
        const std::string_view sizeArg = argv[arg];
        if (sizeArg == "scalable") {
            scalable = true;
            continue;
        }
        int size = 0;
        const auto [end, parse] = std::from_chars(sizeArg.data(), sizeArg.data() + sizeArg.size(), size);
        if (parse != std::errc() || end != sizeArg.data() + sizeArg.size() || size <= 0) {
            std::cerr << "not a size in pixels: " << sizeArg << '\n';
            return 2;
        }
        images.push_back(DrawAppIcon(size));
    }
    std::vector<int> sizes;
    for (const IconImage& image : images)
        sizes.push_back(image.size);
    RegisterIconResource(IDR_MAINFRAME, std::move(images));

    const auto folderFor = [&](const std::string& sizeName) {
        const auto folder = root / sizeName / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            std::cerr << "cannot make " << folder << ": " << error.message() << '\n';
        return error ? std::filesystem::path() : folder;
    };
    for (const int size : sizes) {
        const std::string sizeName = std::to_string(size) + "x" + std::to_string(size);
        const auto folder = folderFor(sizeName);
        if (folder.empty())
            return 1;
        const auto file = folder / (appId + ".png");
        if (!SaveIconImage(IDR_MAINFRAME, size, file.string())) {
            std::cerr << "cannot write the " << sizeName << " icon to " << file << '\n';
            return 1;
        }
    }
    if (scalable) {
        const auto folder = folderFor("scalable");
        if (folder.empty())
            return 1;
        const auto file = folder / (appId + ".svg");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << AppIconSvg();
        out.close();
        if (!out) {
            std::cerr << "cannot write the scalable icon to " << file << '\n';
            return 1;
        }
    }
    return 0;
}
