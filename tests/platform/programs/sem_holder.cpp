// Takes the named mutex given on the command line and holds it until the
// process is killed (it blocks reading standard input). With "churn NAME"
// it says "ready" once it has the mutex open, then requests and releases
// it until it is killed.
#include "out.h"

static APIRET openOrCreate(const char *name, HMTX *h)
{
    APIRET rc = DosCreateMutexSem(name, h, 0, FALSE);
    return rc == ERROR_DUPLICATE_NAME ? DosOpenMutexSem(name, h) : rc;
}

static int churn(const char *name)
{
    HMTX h;
    if (APIRET rc = openOrCreate(name, &h)) {
        out("failed\n");
        return int(rc);
    }
    out("ready\n");
    for (;;) {
        if (DosRequestMutexSem(h, SEM_INDEFINITE_WAIT) != NO_ERROR || DosReleaseMutexSem(h) != NO_ERROR)
            return 1;
    }
}

int main()
{
    const char *name = commandTail();
    while (*name == ' ')
        ++name;
    static const char kChurn[] = "churn ";
    bool churning = true;
    for (unsigned i = 0; i < sizeof(kChurn) - 1 && churning; ++i)
        churning = name[i] == kChurn[i];
    if (churning)
        return churn(name + sizeof(kChurn) - 1);
    HMTX h;
    APIRET rc = openOrCreate(name, &h);
    if (rc == NO_ERROR)
        rc = DosRequestMutexSem(h, SEM_INDEFINITE_WAIT);
    out(rc == NO_ERROR ? "owned\n" : "failed\n");
    char c;
    ULONG n;
    DosRead(HF_STDIN, &c, 1, &n);
    return 0;
}
