#pragma once
// The user's home folder, the folders readouts and firmware images go to
// unless told otherwise, and the first port with an entry, as each system has
// them: user_system_posix.cpp and user_system_windows.cpp.
#include <filesystem>
#include <string>

namespace trk7700::client {

// The user's home folder (HOME; on Windows the profile folder).
std::string homeFolder();

// The folder readouts go to unless told otherwise: "Wayfolk" inside base.
inline std::string defaultTargetFolder(const std::string &base)
{
    return base + static_cast<char>(std::filesystem::path::preferred_separator) + "Wayfolk";
}
// ... inside the user's home folder: the command line's on every system.
inline std::string defaultTargetFolder() { return defaultTargetFolder(homeFolder()); }

// The folder the window keeps its fixed folders in (its default target folder
// and the firmware folder): the home folder; on Windows the root of drive C:,
// where the tool has always kept them.
std::string windowFoldersBase();
// The first COM number from 1 to highest whose port has an entry, 0 when none.
int firstPortWithEntry(int highest);

}  // namespace trk7700::client
