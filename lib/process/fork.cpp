// fork: the back end's negated errno becomes errno and -1.
#include <errno.h>
#include <unistd.h>

#include <PellanLIBC/fork.h>

int fork(void)
{
    int rc = __libc_Back_processFork();
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    return rc;
}
