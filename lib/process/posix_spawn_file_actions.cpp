// The descriptor actions of posix_spawn: a list of closes, dup2s and
// opens, grown by eight entries at a time; an open keeps its own copy of
// the path.
#include <errno.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr int kGrowth = 8;
constexpr unsigned kMaxFd = 0xFFFF;

// The next entry, or NULL with the list unchanged when there is no memory.
__spawn_action *append(posix_spawn_file_actions_t *pActions)
{
    if (pActions->__used == pActions->__allocated) {
        auto *paNew = static_cast<__spawn_action *>(
            realloc(pActions->__actions, size_t(pActions->__allocated + kGrowth) * sizeof(__spawn_action)));
        if (!paNew)
            return nullptr;
        pActions->__actions = paNew;
        pActions->__allocated += kGrowth;
    }
    return &pActions->__actions[pActions->__used];
}

}  // namespace

int posix_spawn_file_actions_init(posix_spawn_file_actions_t *pActions)
{
    memset(pActions, 0, sizeof(*pActions));
    return 0;
}

int posix_spawn_file_actions_destroy(posix_spawn_file_actions_t *pActions)
{
    for (int i = 0; i < pActions->__used; ++i)
        if (pActions->__actions[i].tag == __spawn_action::spawn_do_open)
            free(pActions->__actions[i].action.open_action.path);
    free(pActions->__actions);
    memset(pActions, 0, sizeof(*pActions));
    return 0;
}

int posix_spawn_file_actions_addclose(posix_spawn_file_actions_t *pActions, int fd)
{
    if (unsigned(fd) > kMaxFd)
        return EBADF;
    __spawn_action *p = append(pActions);
    if (!p)
        return ENOMEM;
    p->tag = __spawn_action::spawn_do_close;
    p->action.close_action.fd = fd;
    pActions->__used++;
    return 0;
}

int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t *pActions, int fd, int fdNew)
{
    if (unsigned(fd) > kMaxFd || unsigned(fdNew) > kMaxFd)
        return EBADF;
    __spawn_action *p = append(pActions);
    if (!p)
        return ENOMEM;
    p->tag = __spawn_action::spawn_do_dup2;
    p->action.dup2_action.fd = fd;
    p->action.dup2_action.newfd = fdNew;
    pActions->__used++;
    return 0;
}

int posix_spawn_file_actions_addopen(posix_spawn_file_actions_t *pActions, int fd, const char *pszPath, int fOFlag,
                                     mode_t fMode)
{
    if (unsigned(fd) > kMaxFd - 1)
        return EBADF;
    // The caller's string need not live until the spawn.
    char *pszCopy = strdup(pszPath);
    if (!pszCopy)
        return ENOMEM;
    __spawn_action *p = append(pActions);
    if (!p) {
        free(pszCopy);
        return ENOMEM;
    }
    p->tag = __spawn_action::spawn_do_open;
    p->action.open_action.fd = fd;
    p->action.open_action.path = pszCopy;
    p->action.open_action.oflag = fOFlag;
    p->action.open_action.mode = fMode;
    pActions->__used++;
    return 0;
}
