// Names of files planted beside a save to see which ones its clean-up takes: the safe writer's
// temporaries ".<name>.scope-tmp.<process id>.XXXXXX", a process id whose process is gone, and the last
// change that makes a planted file old enough to go, or leaves it too fresh.
#pragma once

#include "platform/Platform.h"

#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scope {

inline std::string MarkedTemporary(const std::string &name, const std::string &pid,
                                   const std::string &suffix) {
    return "." + name + ".scope-tmp." + pid + "." + suffix;
}

// The id of a process that has ended and been reaped: a writer that is gone. -1 when none could be made.
inline pid_t GoneProcess() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child ? child : -1;
}

// Sets a planted file's last change (and access), in seconds since the epoch.
inline bool SetLastChange(const std::string &path, time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Sets a planted file's last change that many seconds before now (after it for a negative count).
inline bool ChangedAgo(const std::string &path, int64_t seconds) {
    return SetLastChange(path, std::time(nullptr) - static_cast<time_t>(seconds));
}

// Old enough for the clean-up to take a planted temporary whose writer is gone, with a minute to spare.
constexpr int64_t OldTemporarySeconds = platform::StaleTemporarySeconds + 60;

} // namespace scope
