// Takes the named mutex given on the command line and holds it until the
// process is killed (it blocks reading standard input). With "churn NAME"
// it says "ready" once it has the mutex open, then requests and releases
// it until it is killed; with "events NAME" it says "ready", then creates
// (or opens) and closes the named event until it is killed.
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

static int events(const char *name)
{
    out("ready\n");
    for (;;) {
        HEV h;
        APIRET rc;
        do {  // the last other opener may close it between the two calls
            rc = DosCreateEventSem(name, &h, 0, FALSE);
            if (rc == ERROR_DUPLICATE_NAME)
                rc = DosOpenEventSem(name, &h);
        } while (rc == ERROR_SEM_NOT_FOUND);
        if (rc != NO_ERROR || DosCloseEventSem(h) != NO_ERROR)
            return 1;
    }
}

// Does the tail start with the word?
static bool startsWith(const char *s, const char *word)
{
    while (*word && *s == *word)
        ++s, ++word;
    return !*word;
}

int main()
{
    const char *name = commandTail();
    while (*name == ' ')
        ++name;
    if (startsWith(name, "churn "))
        return churn(name + 6);
    if (startsWith(name, "events "))
        return events(name + 7);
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
