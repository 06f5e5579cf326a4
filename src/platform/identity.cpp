/*
 * Names the machine and the account, with a substitute text when either lookup fails.
 */
#include "platform/identity.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>

namespace velmora {

std::string host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte stays zero, so a truncated name is still terminated.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "unknown host";
    return name;
}

std::string os_user_name() {
    const uid_t uid = geteuid();
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    // A missing account also returns 0, with found left null.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

}  // namespace velmora
