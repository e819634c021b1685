/*
 * Takes the home folder from HOME, or "." when it is unset or empty, and finds the lowest port
 * number whose mapped path exists.
 */
#include "system/user_system.h"

#include "serial/port_map.h"

#include <cstdlib>
#include <sys/stat.h>

namespace trk7700::client {

std::string homeFolder()
{
    const char *home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? home : ".";
}

std::string windowFoldersBase() { return homeFolder(); }

int firstPortWithEntry(int highest)
{
    for (int number = 1; number <= highest; ++number) {
        const std::string entry = serial::resolvePortPath(number);
        struct stat info {};
        // lstat, so a link whose target is missing still counts as an entry.
        if (!entry.empty() && ::lstat(entry.c_str(), &info) == 0) return number;
    }
    return 0;
}

}  // namespace trk7700::client
