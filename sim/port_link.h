#pragma once
// The COM<n> name in the ports folder: a symbolic link to the device the terminal opens.

#include <filesystem>
#include <string>

class CPortLink
{
public:
    CPortLink(std::filesystem::path folder, int comNumber);

    const std::filesystem::path& Path() const { return m_path; }

    // Points the link at the device, creating the folder and replacing an older link.
    // Refuses to replace anything that is not a symbolic link: that is not ours to delete.
    bool Publish(const std::string& devicePath, std::string* error) const;

    // Removes the link only while it still points at the device: another instance may have
    // taken the name since.
    void Remove(const std::string& devicePath) const;

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_path;
    std::string m_name;
};
