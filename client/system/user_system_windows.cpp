#include "system/user_system.h"

#include <cstdlib>

namespace trk7700::client {

std::string homeFolder()
{
    const char *profile = std::getenv("USERPROFILE");
    return profile != nullptr && *profile != '\0' ? profile : ".";
}

std::string windowFoldersBase() { return "c:"; }

// Windows names its ports itself; the explanation of COM1 says how to find them.
int firstPortWithEntry(int) { return 0; }

}  // namespace trk7700::client
