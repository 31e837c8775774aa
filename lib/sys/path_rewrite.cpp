// Path rewriting: a tree of the rules' FROM paths keyed by component, so
// that a lookup walks one short list per component however many rules
// there are. The tree refers to the rule records; it copies nothing but the
// component names.
#include <errno.h>
#include <malloc.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/pathrewrite.h>

// Maps paths to other paths by rules for single files and rules for whole directories. Adding
// first checks the array against the tree and against itself, then lays each rule from gRoot
// downwards, counting it on the nodes it passes. Removing walks the same way, takes the counts
// back and frees a branch once no rule passes through it. A lookup descends the same lists,
// remembers the deepest directory rule it meets, and prefers a rule that ends exactly at the last
// component. The global tree is shared by all three, and the add walk reads the entries' unions on
// the strength of the earlier check.
struct __libc_prw_directory_entry;

// The contents of one directory level. The entry that names the directory lives in the parent's
// list and points here.
struct __libc_prw_directory {
    __libc_prw_directory_entry *pEntries;   // new entries go to the front
    // Null while the directory is merely a step on the way to deeper rules.
    const __LIBC_PATHREWRITE *pRule;        // the directory rule ending here
    // Counts the rule paths that continue into this directory, plus one for the rule that ends
    // here.
    unsigned cRefs;
};

struct __libc_prw_directory_entry {
    __libc_prw_directory_entry *pNext;
    // Counts the rules whose path contains this entry; at zero the entry leaves the list.
    unsigned cRefs;
    // fType says which member is valid: pFile for kTypeFile, pDir for kTypeDir.
    union {
        const __LIBC_PATHREWRITE *pFile;
        __libc_prw_directory *pDir;
    } u;
    unsigned char fType;
    unsigned char fFlags;
    // The length without the NUL. Validation limits a component to 255 bytes, so the narrowing to
    // unsigned short loses nothing.
    unsigned short cch;
    char szName[8];                         // allocated with room for the whole name
};

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_BACK_IO;
constexpr unsigned kTypeFile = 1, kTypeDir = 2;
constexpr unsigned char kEntryCaseSensitive = 1, kEntryBuiltIn = 2;
constexpr unsigned kMaxComponent = 255;
constexpr unsigned kValidFlags = __LIBC_PRWF_TYPE_FILE | __LIBC_PRWF_TYPE_DIR | __LIBC_PRWF_CASE_SENSITIVE;

#define PRW_LOG(...) __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, __func__, __VA_ARGS__)

// The built-in part of the tree: "/" -> "dev" -> "null", "tty".
__LIBC_PATHREWRITE gaBuiltInRules[2] = {
    {__LIBC_PRWF_TYPE_FILE | __LIBC_PRWF_CASE_SENSITIVE, "/dev/null", 9, "/dev/nul", 8, 0, 0, 0},
    {__LIBC_PRWF_TYPE_FILE | __LIBC_PRWF_CASE_SENSITIVE, "/dev/tty", 8, "/dev/con", 8, 0, 0, 0},
};
constexpr unsigned char kBuiltIn = kEntryCaseSensitive | kEntryBuiltIn;
// The static nodes are defined from the leaves upwards, since each takes the address of the one
// below. Their counts are what adding the two rules would give: both pass through the root, "" and
// "dev", hence 2, while each file entry serves one rule.
__libc_prw_directory_entry gEntryTty = {nullptr, 1, {&gaBuiltInRules[1]}, kTypeFile, kBuiltIn, 3, "tty"};
__libc_prw_directory_entry gEntryNull = {&gEntryTty, 1, {&gaBuiltInRules[0]}, kTypeFile, kBuiltIn, 4, "null"};
__libc_prw_directory gDirDev = {&gEntryNull, nullptr, 2};
// A plain initialiser would set the union's first member, pFile, so directory entries name pDir.
__libc_prw_directory_entry gEntryDev = {nullptr, 2, {.pDir = &gDirDev}, kTypeDir, kBuiltIn, 3, "dev"};
__libc_prw_directory gDirSlash = {&gEntryDev, nullptr, 2};
__libc_prw_directory_entry gEntrySlash = {nullptr, 2, {.pDir = &gDirSlash}, kTypeDir, kBuiltIn, 0, ""};
__libc_prw_directory gRoot = {&gEntrySlash, nullptr, 2};

bool isSeparator(char ch)
{
    return ch == '/' || ch == '\\';
}

// Folds ASCII letters only, independent of the locale. Bytes outside a to z, accented letters
// among them, have to match exactly.
inline unsigned char fold(unsigned char ch)
{
    return ch >= 'a' && ch <= 'z' ? ch - 0x20 : ch;
}

// Both texts must have at least cch characters; the callers compare the lengths first.
bool equalIgnoringCase(const char *pch1, const char *pch2, unsigned cch)
{
    for (unsigned i = 0; i < cch; i++)
        if (fold(pch1[i]) != fold(pch2[i]))
            return false;
    return true;
}

// One component of a path: its text, whether it is the last one, and the
// text after the separator that ends it.
struct Component {
    const char *pch;
    unsigned cch;
    bool fLast;
    const char *pszRest;

    // A leading separator yields an empty first component: "/dev/null" splits into "", "dev" and
    // "null", which is why the tree has an entry with an empty name. Doubled separators are not
    // merged, so "a//b" gives "a", "" and "b".
    explicit Component(const char *psz) { take(psz); }
    void take(const char *psz)
    {
        pch = psz;
        const char *pchEnd = psz;
        while (*pchEnd && !isSeparator(*pchEnd))
            pchEnd++;
        cch = unsigned(pchEnd - psz);
        fLast = !*pchEnd;
        // On the last component pszRest stays on the NUL, so a further next() reads an empty
        // component and not the memory behind the string.
        pszRest = fLast ? pchEnd : pchEnd + 1;
    }
    void next() { take(pszRest); }
};

bool entryMatches(const __libc_prw_directory_entry *pEntry, const Component &Comp)
{
    if (pEntry->cch != Comp.cch)
        return false;
    // The entry's own flag decides how names compare, not the flag of the rule being looked up.
    return pEntry->fFlags & kEntryCaseSensitive ? !memcmp(pEntry->szName, Comp.pch, Comp.cch)
                                                : equalIgnoringCase(pEntry->szName, Comp.pch, Comp.cch);
}

__libc_prw_directory_entry *findEntry(const __libc_prw_directory *pDir, const Component &Comp)
{
    for (__libc_prw_directory_entry *pEntry = pDir->pEntries; pEntry; pEntry = pEntry->pNext)
        if (entryMatches(pEntry, Comp))
            return pEntry;
    return nullptr;
}

// The rule an entry carries: a file entry's, or its directory's.
const __LIBC_PATHREWRITE *ruleOf(const __libc_prw_directory_entry *pEntry)
{
    // Null for a directory entry at which no rule ends.
    return pEntry->fType == kTypeFile ? pEntry->u.pFile : pEntry->u.pDir->pRule;
}

unsigned kindOf(const __LIBC_PATHREWRITE *pRule)
{
    return pRule->fFlags & __LIBC_PRWF_TYPE_DIR ? kTypeDir : kTypeFile;
}

bool sameRewriting(const __LIBC_PATHREWRITE *p1, const __LIBC_PATHREWRITE *p2)
{
    // Case is ignored in the target, but slash and backslash count as different characters.
    return p1->cchTo == p2->cchTo && equalIgnoringCase(p1->pszTo, p2->pszTo, p1->cchTo);
}

// Whether two rules of one array may stand together: not one path twice
// with another kind, case rule or rewriting, and no path below a file rule.
bool compatible(const __LIBC_PATHREWRITE *pNew, const __LIBC_PATHREWRITE *pOld)
{
    Component New(pNew->pszFrom), Old(pOld->pszFrom);
    // Exact case separates two paths only when both rules ask for it. Two case-sensitive rules for
    // "/Foo" and "/foo" are different paths and may coexist; if one of them ignores case, the
    // names meet and the flag test below rejects the pair.
    bool fSensitive = (pNew->fFlags & pOld->fFlags & __LIBC_PRWF_CASE_SENSITIVE) != 0;
    for (;;) {
        // The paths part at this component, so nothing further down can conflict.
        if (New.cch != Old.cch || !equalIgnoringCase(New.pch, Old.pch, New.cch)
            || (fSensitive && memcmp(New.pch, Old.pch, New.cch)))
            return true;
        if (New.cch && ((pNew->fFlags ^ pOld->fFlags) & __LIBC_PRWF_CASE_SENSITIVE))
            return false;
        if (New.fLast && Old.fLast)
            return kindOf(pNew) == kindOf(pOld) && sameRewriting(pNew, pOld);
        // The new path ends first and the old one continues below it, which is possible only if
        // the new rule names a directory. The next test is the same with the roles swapped.
        if (New.fLast)
            return kindOf(pNew) == kTypeDir;
        if (Old.fLast)
            return kindOf(pOld) == kTypeDir;
        New.next();
        Old.next();
    }
}

// Checks every rule without changing the tree, so a rejected array leaves no trace. Removal uses
// it too, so a rule must still be well formed and must not contradict the tree when it is taken
// out.
int validate(const __LIBC_PATHREWRITE *paRules, unsigned cRules)
{
    for (unsigned i = 0; i < cRules; i++) {
        const __LIBC_PATHREWRITE *pRule = &paRules[i];
        // Exactly one of the two lowest flag bits must be set, and no bit outside the known flags.
        if ((pRule->fFlags & 3) == 0 || (pRule->fFlags & 3) == 3 || (pRule->fFlags & ~kValidFlags)) {
            PRW_LOG("ret -1 - rule %d: Invalid flags %#x\n", i, pRule->fFlags);
            return -1;
        }
        unsigned cchFrom = pRule->pszFrom ? unsigned(strlen(pRule->pszFrom)) : 0;
        if (cchFrom != pRule->cchFrom || !cchFrom) {
            PRW_LOG("ret -1 - rule %d: invalid FROM length. actual=%d given=%d\n", i, cchFrom, pRule->cchFrom);
            return -1;
        }
        // A trailing separator would add an empty last component: "/tmp/" would end in "" below
        // "tmp" and not at "tmp" itself.
        if (isSeparator(pRule->pszFrom[cchFrom - 1])) {
            PRW_LOG("ret -1 - rule %d: invalid FROM ends with slash.\n", i);
            return -1;
        }
        unsigned cchTo = pRule->pszTo ? unsigned(strlen(pRule->pszTo)) : 0;
        if (cchTo != pRule->cchTo || !cchTo) {
            PRW_LOG("ret -1 - rule %d: invalid TO length. actual=%d given=%d\n", i, cchTo, pRule->cchTo);
            return -1;
        }
        // A target may end in a separator when it is a root: a single character, or three with a
        // colon in second place, as in "C:\". emit then adds no second one.
        if (cchTo != 1 && !(cchTo == 3 && pRule->pszTo[1] == ':') && isSeparator(pRule->pszTo[cchTo - 1])) {
            PRW_LOG("ret -1 - rule %d: invalid TO ends with slash.\n", i);
            return -1;
        }
        const __libc_prw_directory *pDir = &gRoot;
        unsigned fCase = pRule->fFlags & __LIBC_PRWF_CASE_SENSITIVE ? kEntryCaseSensitive : 0;
        for (Component Comp(pRule->pszFrom);; Comp.next()) {
            if (Comp.cch > kMaxComponent) {
                PRW_LOG("ret -1 - rule %d: path component is too long (%d bytes, 255 is max)\n", i, Comp.cch);
                return -1;
            }
            // pDir is null once the path has left the existing tree.
            const __libc_prw_directory_entry *pEntry = pDir ? findEntry(pDir, Comp) : nullptr;
            if (pEntry) {
                // The empty name of the root has no case to disagree on.
                if (Comp.cch && (pEntry->fFlags & kEntryCaseSensitive) != fCase) {
                    PRW_LOG("ret -1 - rule %d: collides with an exiting rule in terms of case sensitivity.\n", i);
                    return -1;
                }
                // A file entry has no list below it. The test also makes the read of u.pDir
                // further down valid.
                if (!Comp.fLast && pEntry->fType != kTypeDir) {
                    PRW_LOG("ret -1 - rule %d: collides with a file rule for '%s'\n", i, pEntry->u.pFile->pszFrom);
                    return -1;
                }
                if (Comp.fLast) {
                    const __LIBC_PATHREWRITE *pExisting = ruleOf(pEntry);
                    // A directory entry counts as a directory even without a rule, so a file rule
                    // cannot take the place of a step that deeper rules use.
                    if (pEntry->fType != kindOf(pRule)) {
                        PRW_LOG("ret -1 - rule %d: collides with existing rule for '%s' (not same type)\n", i,
                                pExisting ? pExisting->pszFrom : pRule->pszFrom);
                        return -1;
                    }
                    if (pExisting && !sameRewriting(pExisting, pRule)) {
                        PRW_LOG("ret -1 - rule %d: collides with existing rule for '%s', different rewriting: "
                                "existing='%s' new='%s'\n",
                                i, pExisting->pszFrom, pExisting->pszTo, pRule->pszTo);
                        return -1;
                    }
                }
            }
            if (Comp.fLast)
                break;
            // Where nothing matches, the rest of the rule is new; the
            // components are still checked for their length.
            pDir = pEntry ? pEntry->u.pDir : nullptr;
        }
        // Earlier rules of the array are not in the tree yet, so each rule is also compared with
        // those before it. Each pair is seen once.
        for (unsigned j = 0; j < i; j++)
            if (!compatible(pRule, &paRules[j])) {
                PRW_LOG("ret -1 - rule %d: collides with rule %d of the same array ('%s')\n", i, j,
                        paRules[j].pszFrom);
                return -1;
            }
        PRW_LOG("rule %d: %#x '%s' -> '%s'\n", i, pRule->fFlags, pRule->pszFrom, pRule->pszTo);
    }
    return 0;
}

// Lays one validated rule into the tree, creating the nodes that are missing. Validation
// guarantees that an entry met before the last component is a directory, and that one met at the
// end has the rule's kind.
int addOne(const __LIBC_PATHREWRITE *pRule)
{
    __libc_prw_directory *pDir = &gRoot;
    bool fDirRule = kindOf(pRule) == kTypeDir;
    for (Component Comp(pRule->pszFrom);; Comp.next()) {
        pDir->cRefs++;
        __libc_prw_directory_entry *pEntry = findEntry(pDir, Comp);
        if (pEntry) {
            // A file rule that is already there just gains a count; the entry keeps pointing at
            // the record that created it.
            pEntry->cRefs++;
        } else {
            // The size follows the name and not the declared array: "projects" needs 8 bytes and a
            // NUL behind the fixed fields.
            pEntry = static_cast<__libc_prw_directory_entry *>(
                _hmalloc(offsetof(__libc_prw_directory_entry, szName) + Comp.cch + 1));
            if (!pEntry) {
                __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_PathRewriteAdd", "pEntry: out of memory!\n");
                return -1;
            }
            pEntry->cRefs = 1;
            pEntry->fFlags = pRule->fFlags & __LIBC_PRWF_CASE_SENSITIVE ? kEntryCaseSensitive : 0;
            pEntry->cch = static_cast<unsigned short>(Comp.cch);
            memcpy(pEntry->szName, Comp.pch, Comp.cch);
            pEntry->szName[Comp.cch] = '\0';
            // Every component but the last needs a directory to continue in. The last one gets a
            // directory for a directory rule, so deeper rules can be hung below it later.
            if (!Comp.fLast || fDirRule) {
                auto *pNewDir = static_cast<__libc_prw_directory *>(_hmalloc(sizeof(__libc_prw_directory)));
                if (!pNewDir) {
                    free(pEntry);
                    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, kGroup, "__libc_PathRewriteAdd",
                                  "pNewDir: out of memory!\n");
                    return -1;
                }
                *pNewDir = {nullptr, nullptr, 0};
                pEntry->fType = kTypeDir;
                pEntry->u.pDir = pNewDir;
            } else {
                pEntry->fType = kTypeFile;
                pEntry->u.pFile = pRule;
            }
            // The entry is linked after all its fields are set, so the list does not hold a
            // half-built one.
            pEntry->pNext = pDir->pEntries;
            pDir->pEntries = pEntry;
        }
        if (Comp.fLast) {
            // The directory may have existed as a bare step for deeper rules; it now receives its
            // own rule. If it already has one, validation has shown that the rewriting is the
            // same, and the first record stays.
            if (fDirRule && !pEntry->u.pDir->pRule) {
                pEntry->u.pDir->pRule = pRule;
                pEntry->u.pDir->cRefs++;
            }
            return 0;
        }
        pDir = pEntry->u.pDir;
    }
}

void freeEntry(__libc_prw_directory_entry *pEntry)
{
    // Built-in nodes are static objects and must not reach free. Removing a built-in rule unlinks
    // its entry and leaves the memory alone.
    if (pEntry->fFlags & kEntryBuiltIn)
        return;
    if (pEntry->fType == kTypeDir) {
        // The next pointer is read before the child is freed.
        for (__libc_prw_directory_entry *pChild = pEntry->u.pDir->pEntries; pChild;) {
            __libc_prw_directory_entry *pNext = pChild->pNext;
            freeEntry(pChild);
            pChild = pNext;
        }
        free(pEntry->u.pDir);
    }
    free(pEntry);
}

// Whether the rule is in force: its whole path is in the tree and its last
// entry, of the rule's kind, carries a rule.
bool present(const __LIBC_PATHREWRITE *pRule)
{
    const __libc_prw_directory *pDir = &gRoot;
    for (Component Comp(pRule->pszFrom);; Comp.next()) {
        const __libc_prw_directory_entry *pEntry = findEntry(pDir, Comp);
        if (!pEntry)
            return false;
        if (Comp.fLast)
            return pEntry->fType == kindOf(pRule) && ruleOf(pEntry);
        if (pEntry->fType != kTypeDir)
            return false;
        pDir = pEntry->u.pDir;
    }
}

void removeOne(const __LIBC_PATHREWRITE *pRule)
{
    // The walk below takes counts back as it goes. For a rule that is not in force it would strip
    // counts belonging to other rules, and findEntry could return null halfway.
    if (!present(pRule))
        return;
    __libc_prw_directory *pDir = &gRoot;
    for (Component Comp(pRule->pszFrom);; Comp.next()) {
        __LIBC_ASSERTM(kGroup, pDir->cRefs, "pDir->cRefs\n");
        pDir->cRefs--;
        __libc_prw_directory_entry *pEntry = findEntry(pDir, Comp);
        // No other rule uses this entry, so everything below belongs to the rule being removed and
        // goes with it. With "/a/b" and "/a/c" added, "a" has count 2: removing the first frees
        // "b" alone, removing the second takes "a" to zero and frees it together with "c".
        if (--pEntry->cRefs == 0) {
            __libc_prw_directory_entry **ppPrev = &pDir->pEntries;
            while (*ppPrev != pEntry)
                ppPrev = &(*ppPrev)->pNext;
            *ppPrev = pEntry->pNext;
            freeEntry(pEntry);
            return;
        }
        if (Comp.fLast) {
            // Deeper rules still need this directory, so it stays in the tree and merely stops
            // rewriting.
            if (pEntry->fType == kTypeDir && pEntry->u.pDir->pRule) {
                pEntry->u.pDir->pRule = nullptr;
                pEntry->u.pDir->cRefs--;
            }
            return;
        }
        pDir = pEntry->u.pDir;
    }
}

// The result of a rewrite: the size it needs, written when there is room.
int emit(const char *pszTo, unsigned cchTo, const char *pszRest, bool fPartial, char *pszBuf, unsigned cchBuf)
{
    unsigned cchRest = fPartial ? unsigned(strlen(pszRest)) : 0;
    bool fSeparator = fPartial && !isSeparator(pszTo[cchTo - 1]);
    // The size includes the NUL. Target "D:/tmp" with rest "x/y" needs 6 + 1 + 3 + 1 = 11 bytes
    // for "D:/tmp\x/y"; target "D:\" with rest "x" needs 3 + 1 + 1 = 5, as its separator is
    // already there.
    unsigned cbNeeded = cchTo + 1 + cchRest + (fSeparator ? 1 : 0);
    if (!pszBuf)
        return int(cbNeeded);
    // Nothing is written when the result does not fit.
    if (cchBuf < cbNeeded) {
        PRW_LOG("ret -1 - Buffer is too small (%d < %d)\n", cchBuf, cbNeeded);
        return -1;
    }
    // The target is written before the rest is read from the caller's path, so the buffer must not
    // overlap that path.
    memcpy(pszBuf, pszTo, cchTo);
    char *pch = pszBuf + cchTo;
    if (fSeparator)
        *pch++ = '\\';
    memcpy(pch, pszRest, cchRest);
    pch[cchRest] = '\0';
    PRW_LOG(fPartial ? "rewritten: '%s' (partial)\n" : "rewritten: '%s' (complete)\n", pszBuf);
    return int(cbNeeded);
}

}  // namespace

extern "C" {

// The tree keeps pointers to the records, and their target strings are read at each rewrite, so
// the array and its strings must stay valid and unchanged while the rules are in force. A failed
// check sets errno to EINVAL before anything is added.
int __libc_PathRewriteAdd(const __LIBC_PATHREWRITE *paRules, unsigned cRules)
{
    if (validate(paRules, cRules) != 0) {
        errno = EINVAL;
        return -1;
    }
    for (unsigned i = 0; i < cRules; i++)
        if (addOne(&paRules[i]) != 0) {
            PRW_LOG("ret %d (%#x)\n", -1, -1);
            return -1;
        }
    return 0;
}

int __libc_PathRewriteRemove(const __LIBC_PATHREWRITE *paRules, unsigned cRules)
{
    if (validate(paRules, cRules) != 0) {
        errno = EINVAL;
        return -1;
    }
    // Rules that are not in force are skipped without an error.
    for (unsigned i = 0; i < cRules; i++)
        removeOne(&paRules[i]);
    return 0;
}

// Returns the size of the result including its NUL, 0 when no rule applies, or -1 for an empty
// path, an overlong component or a buffer that is too small. A null pszBuf asks for the size
// alone.
int __libc_PathRewrite(const char *pszPath, char *pszBuf, unsigned cchBuf)
{
    if (!pszPath || !*pszPath) {
        PRW_LOG("ret -1 - bad path\n");
        return -1;
    }
    const __libc_prw_directory *pDir = &gRoot;
    const __LIBC_PATHREWRITE *pBest = nullptr;
    const char *pszBestRest = nullptr;
    for (Component Comp(pszPath);; Comp.next()) {
        if (Comp.cch > kMaxComponent) {
            PRW_LOG("ret -1 - path component is too long (%d bytes, 255 is max)\n", Comp.cch);
            return -1;
        }
        const __libc_prw_directory_entry *pEntry = pDir->pEntries;
        // Before the last component a file entry is passed over, since a file rule covers nothing
        // below it: "/dev/null/x" finds no way on at "null" and is not rewritten by that rule.
        for (; pEntry; pEntry = pEntry->pNext)
            if ((Comp.fLast || pEntry->fType == kTypeDir) && entryMatches(pEntry, Comp))
                break;
        if (!pEntry)
            break;
        if (!Comp.fLast) {
            if (pEntry->u.pDir->pRule) {
                // A deeper directory rule replaces a shallower one, so the longest matching prefix
                // wins. The rest starts after the separator; for "/tmp/" under a rule for "/tmp"
                // it is empty, and the result still ends in a separator.
                pBest = pEntry->u.pDir->pRule;
                pszBestRest = Comp.pszRest;
            }
            pDir = pEntry->u.pDir;
            continue;
        }
        // An exact match beats any directory rule remembered on the way. If the path ends at a
        // directory without a rule, the remembered one applies: with rules for "/a" and "/a/b/c",
        // the path "/a/b" is rewritten by "/a" with the rest "b".
        if (const __LIBC_PATHREWRITE *pRule = ruleOf(pEntry))
            return emit(pRule->pszTo, pRule->cchTo, "", false, pszBuf, cchBuf);
        break;
    }
    if (!pBest)
        return 0;
    return emit(pBest->pszTo, pBest->cchTo, pszBestRest, true, pszBuf, cchBuf);
}

}  // extern "C"
