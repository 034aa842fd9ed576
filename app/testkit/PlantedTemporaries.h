// Names of files planted beside a save to see which ones its clean-up takes: the safe writer's
// temporaries ".<name>.scope-tmp.<process id>.XXXXXX", and a process id whose process is gone.
#pragma once

#include <string>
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

} // namespace scope
