// tsearch and tfind: unbalanced binary search trees of the caller's keys.
// A node's first word is its key, so a node pointer is a pointer to it.
#include <search.h>
#include <stdlib.h>

namespace {

struct node {
    const void *key;
    node *llink;
    node *rlink;
};

}  // namespace

void *tsearch(const void *vkey, void **vrootp, int (*compar)(const void *, const void *))
{
    if (!vrootp)
        return nullptr;
    node **pp = reinterpret_cast<node **>(vrootp);
    while (*pp) {
        const int i = compar(vkey, (*pp)->key);
        if (i == 0)
            return *pp;
        pp = i < 0 ? &(*pp)->llink : &(*pp)->rlink;
    }
    node *p = static_cast<node *>(malloc(sizeof(node)));
    if (!p)
        return nullptr;
    p->key = vkey;
    p->llink = p->rlink = nullptr;
    *pp = p;
    return p;
}

void *tfind(const void *vkey, void *const *vrootp, int (*compar)(const void *, const void *))
{
    if (!vrootp)
        return nullptr;
    for (node *p = static_cast<node *>(*vrootp); p;) {
        const int i = compar(vkey, p->key);
        if (i == 0)
            return p;
        p = i < 0 ? p->llink : p->rlink;
    }
    return nullptr;
}
