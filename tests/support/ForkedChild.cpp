#include "tests/support/ForkedChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/Waiting.h"

namespace {
bool forkedChild = false;
}

// The child leaves what it inherited (the parent's connection, windows and
// threads' memory) as it is: a leak check at its exit would blame the parent.
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off() { return forkedChild ? 1 : 0; }

namespace tbtest {

bool childEndsThroughExit(const std::function<void()>& inChild)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        forkedChild = true;
        inChild();
        std::exit(0);
    }
    int status = 0;
    pid_t ended = 0;
    waitUntil([&] { return (ended = ::waitpid(child, &status, WNOHANG)) != 0; });
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return false;
    }
    return ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tbtest
