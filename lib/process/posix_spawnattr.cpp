// The attributes of posix_spawn: kept and read back; they do not change
// how the child starts.
#include <errno.h>
#include <spawn.h>
#include <string.h>

// Each getter copies one field out of the attribute object and each setter copies one in, by
// value, so the caller's set or parameter need not outlive the call. Errors are returned as the
// function result and errno is not set. An object has to be initialised before a getter reads it,
// since the zeroes written here are the defaults.
int posix_spawnattr_init(posix_spawnattr_t *pAttr)
{
    memset(pAttr, 0, sizeof(*pAttr));
    return 0;
}

int posix_spawnattr_destroy(posix_spawnattr_t *pAttr)
{
    // The object owns no memory, so there is nothing to release and its fields keep their values.
    return 0;
}

int posix_spawnattr_getflags(const posix_spawnattr_t *pAttr, short int *pfFlags)
{
    *pfFlags = pAttr->__flags;
    return 0;
}

int posix_spawnattr_setflags(posix_spawnattr_t *pAttr, short int fFlags)
{
    pAttr->__flags = fFlags;
    return 0;
}

int posix_spawnattr_getpgroup(const posix_spawnattr_t *pAttr, pid_t *ppgrp)
{
    *ppgrp = pAttr->__pgrp;
    return 0;
}

int posix_spawnattr_setpgroup(posix_spawnattr_t *pAttr, pid_t pgrp)
{
    pAttr->__pgrp = pgrp;
    return 0;
}

int posix_spawnattr_getsigdefault(const posix_spawnattr_t *pAttr, __sigset_t *pSet)
{
    *pSet = pAttr->__sd;
    return 0;
}

int posix_spawnattr_setsigdefault(posix_spawnattr_t *pAttr, const __sigset_t *pSet)
{
    pAttr->__sd = *pSet;
    return 0;
}

int posix_spawnattr_getsigmask(const posix_spawnattr_t *pAttr, __sigset_t *pSet)
{
    *pSet = pAttr->__ss;
    return 0;
}

int posix_spawnattr_setsigmask(posix_spawnattr_t *pAttr, const __sigset_t *pSet)
{
    pAttr->__ss = *pSet;
    return 0;
}

int posix_spawnattr_getschedparam(const posix_spawnattr_t *pAttr, struct sched_param *pParam)
{
    *pParam = pAttr->__sp;
    return 0;
}

int posix_spawnattr_setschedparam(posix_spawnattr_t *pAttr, const struct sched_param *pParam)
{
    pAttr->__sp = *pParam;
    return 0;
}

int posix_spawnattr_getschedpolicy(const posix_spawnattr_t *pAttr, int *piPolicy)
{
    *piPolicy = pAttr->__policy;
    return 0;
}

int posix_spawnattr_setschedpolicy(posix_spawnattr_t *pAttr, int iPolicy)
{
    // Only policies from SCHED_FIFO to SCHED_RR, both included, are stored; a refused one leaves
    // the earlier policy in place.
    if (iPolicy < SCHED_FIFO || iPolicy > SCHED_RR)
        return EINVAL;
    pAttr->__policy = iPolicy;
    return 0;
}
