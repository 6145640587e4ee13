// Runs one step of a test as the unprivileged user "nobody", in a forked child, so that
// permission checks apply even when the tests run as root (root writes any folder).
#pragma once

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace lecterna::test {

inline constexpr uid_t kNobody = 65534;
inline constexpr int kAsNobodySetupFailed = 99;

// The step's result (0..98) as the child's exit code; kAsNobodySetupFailed when the child
// could not become nobody, -1 when it did not exit normally. The step must not throw.
inline int RunAsNobody(const std::function<int()>& step) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(kAsNobodySetupFailed);
        ::_exit(step());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace lecterna::test
