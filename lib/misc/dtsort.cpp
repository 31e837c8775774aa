// _dt_sort: every list of a directory tree sorted in place by a
// specification of letters, the first letter that decides wins. The lists
// are sorted through one static array of node pointers, grown to the
// longest list and released at the end.
#include <stdlib.h>
#include <string.h>
#include <sys/dirtree.h>

namespace {

constexpr unsigned char kAttrDirectory = 0x10;

const char *g_pszSpec;
struct _dt_node **g_papNodes;
size_t g_cNodes;

// Case-blind first, exact on a tie.
int compareNames(const char *psz1, const char *psz2)
{
    int i = stricmp(psz1, psz2);
    return i ? i : strcmp(psz1, psz2);
}

// Names without an extension first.
int compareExtensions(const char *psz1, const char *psz2)
{
    const char *pszExt1 = _getext(psz1), *pszExt2 = _getext(psz2);
    if (!pszExt1 || !pszExt2)
        return (pszExt1 != nullptr) - (pszExt2 != nullptr);
    return compareNames(pszExt1, pszExt2);
}

template <class T>
int compareValues(T a, T b)
{
    return (a > b) - (a < b);
}

// One letter's order, ascending; 0 for a letter that is not one.
int compareBy(char chLetter, const struct _dt_node *p1, const struct _dt_node *p2)
{
    switch (chLetter) {
    case 'n': return compareNames(p1->name, p2->name);
    case 'e': return compareExtensions(p1->name, p2->name);
    case 's': return compareValues(p1->size, p2->size);
    case 't': return compareValues(p1->mtime, p2->mtime);
    case 'f': return compareValues(!(p1->attr & kAttrDirectory), !(p2->attr & kAttrDirectory));
    default: return 0;
    }
}

int compareNodes(const void *pv1, const void *pv2)
{
    const struct _dt_node *p1 = *static_cast<struct _dt_node *const *>(pv1);
    const struct _dt_node *p2 = *static_cast<struct _dt_node *const *>(pv2);
    for (const char *pch = g_pszSpec; *pch; ++pch) {
        char ch = *pch;
        bool fDescending = ch >= 'A' && ch <= 'Z';
        int i = compareBy(fDescending ? char(ch - 'A' + 'a') : ch, p1, p2);
        if (i)
            return fDescending ? -i : i;
    }
    return 0;
}

void sortList(struct _dt_node **ppList)
{
    size_t c = 0;
    for (struct _dt_node *p = *ppList; p; p = p->next)
        c++;
    if (c > g_cNodes) {
        auto *pap = static_cast<struct _dt_node **>(realloc(g_papNodes, c * sizeof(*g_papNodes)));
        if (pap) {
            g_papNodes = pap;
            g_cNodes = c;
        }
    }
    if (c > 1 && c <= g_cNodes) {
        size_t i = 0;
        for (struct _dt_node *p = *ppList; p; p = p->next)
            g_papNodes[i++] = p;
        qsort(g_papNodes, c, sizeof(*g_papNodes), compareNodes);
        for (i = 0; i + 1 < c; i++)
            g_papNodes[i]->next = g_papNodes[i + 1];
        g_papNodes[c - 1]->next = nullptr;
        *ppList = g_papNodes[0];
    }
    for (struct _dt_node *p = *ppList; p; p = p->next)
        if (p->sub)
            sortList(&p->sub);
}

}  // namespace

void _dt_sort(struct _dt_tree *pTree, const char *pszSpec)
{
    if (!pTree || !pszSpec)
        return;
    g_pszSpec = pszSpec;
    sortList(&pTree->tree);
    free(g_papNodes);
    g_papNodes = nullptr;
    g_cNodes = 0;
}
