// Directory streams, getdents and the directory trees in a program of the
// runtime. The driver makes D: an HPFS drive over dsub and E: an empty FAT
// drive over esub, and starts the program in the folder above them on
// drive C: (JFS); "loop" holds a host link to its own folder.
//   streams   opendir, readdir, readdir_r, seekdir and their kin
//   errors    the failures of opendir and getdents
//   trees     _dt_read, _dt_sort and _dt_free
//   split     _dt_split
#define INCL_DOSFILEMGR
#define INCL_DOSPROCESS
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <os2.h>
#include <stdlib.h>
#include <string.h>
#include <sys/dirtree.h>
#include <sys/stat.h>
#include <umalloc.h>
#include <unistd.h>
#include <utime.h>

#include "../../str/programs/checks.h"

namespace {

bool same(const char *psz, const char *pszWant)
{
    return psz && pszWant && !strcmp(psz, pszWant);
}

void makeFile(const char *pszName, const char *pszText = "x")
{
    int fd = open(pszName, O_CREAT | O_WRONLY | O_TRUNC, 0644);
    CHECK_IN(fd >= 0, pszName);
    CHECK_IN(write(fd, pszText, strlen(pszText)) == int(strlen(pszText)), pszName);
    close(fd);
}

// A file made by the kernel's own call: no Unix attributes, so no inode
// number of its own.
void makeBareFile(const char *pszName)
{
    HFILE h;
    ULONG ulAction;
    CHECK_EQ_IN(DosOpen(pszName, &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW,
                        OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, nullptr),
                NO_ERROR, pszName);
    DosClose(h);
}

bool startsWith(const char *psz, const char *pszPrefix)
{
    return !strncmp(psz, pszPrefix, strlen(pszPrefix));
}

// The names of a stream from where it stands, joined by ' '.
void namesOf(DIR *pDir, char *psz)
{
    *psz = '\0';
    while (struct dirent *p = readdir(pDir)) {
        if (*psz)
            strcat(psz, " ");
        strcat(psz, p->d_name);
    }
}

// Threads reading streams of files without inode numbers at once: every
// serial the shared counter hands out is handed out once.
constexpr unsigned kThreads = 4, kRounds = 10, kBareFiles = 50;
unsigned g_auSerials[kThreads][kRounds * kBareFiles];

void readBareFolder(void *pv)
{
    unsigned *pu = g_auSerials[reinterpret_cast<long>(pv)];
    for (unsigned i = 0; i < kRounds; i++) {
        DIR *pDir = opendir("bare");
        if (!pDir)
            return;
        while (struct dirent *p = readdir(pDir))
            if (p->d_name[0] == 'f')
                *pu++ = p->d_fileno;
        closedir(pDir);
    }
}

int compareUnsigned(const void *pv1, const void *pv2)
{
    unsigned u1 = *static_cast<const unsigned *>(pv1), u2 = *static_cast<const unsigned *>(pv2);
    return (u1 > u2) - (u1 < u2);
}

void checkSerialsInThreads()
{
    CHECK_EQ(mkdir("bare", 0777), 0);
    for (unsigned i = 0; i < kBareFiles; i++) {
        char szName[32] = "bare/f";
        _ltoa(long(i), szName + 6, 10);
        makeBareFile(szName);
    }
    TID aTids[kThreads];
    for (unsigned k = 0; k < kThreads; k++)
        aTids[k] = TID(_beginthread(readBareFolder, nullptr, 0, reinterpret_cast<void *>(long(k))));
    for (TID tid : aTids)
        DosWaitThread(&tid, DCWW_WAIT);
    unsigned *pu = &g_auSerials[0][0];
    const unsigned c = kThreads * kRounds * kBareFiles;
    qsort(pu, c, sizeof(*pu), compareUnsigned);
    unsigned cDuplicates = 0;
    for (unsigned i = 1; i < c; i++)
        cDuplicates += pu[i] == pu[i - 1];
    CHECK_EQ(cDuplicates, 0u);
    CHECK(pu[0] != 0);
}

void checkStreams()
{
    CHECK_EQ(_readdir_ino, 31415926u);
    CHECK_EQ(mkdir("s", 0777), 0);
    makeFile("s/byopen1", "12345");
    makeFile("s/byopen2");
    makeBareFile("s/bydos1");
    makeBareFile("s/bydos2");
    makeBareFile("s/bydos3");
    CHECK_EQ(symlink("byopen1", "s/link"), 0);
    CHECK_EQ(mkdir("s/sub", 0777), 0);

    DIR *pDir = opendir("s");
    CHECK(pDir != nullptr);
    if (!pDir)
        return;
    char szFirst[260] = "";
    unsigned cSeen = 0, cBare = 0;
    unsigned uFirstBare = 0;
    errno = 1234;
    for (;;) {
        unsigned uBefore = _readdir_ino;
        struct dirent *p = readdir(pDir);
        if (!p)
            break;
        const char *pszName = p->d_name;
        CHECK_IN(p == &pDir->dd_dirent, pszName);
        CHECK_IN(p->d_namlen == strlen(pszName) && p->d_reclen == p->d_namlen, pszName);
        if (!cSeen++)
            strcpy(szFirst, pszName);
        if (startsWith(pszName, "bydos")) {
            // Numbered by the counter, in the order the search gives them.
            CHECK_EQ_IN(p->d_fileno, uBefore, pszName);
            CHECK_EQ_IN(_readdir_ino, uBefore + 1, pszName);
            if (!cBare++)
                uFirstBare = uBefore;
            CHECK_EQ_IN(p->d_type, DT_REG, pszName);
        } else if (startsWith(pszName, "byopen")) {
            char szPath[32] = "s/";
            strcat(szPath, pszName);
            struct stat st;
            CHECK_EQ_IN(stat(szPath, &st), 0, pszName);
            CHECK_EQ_IN(p->d_fileno, unsigned(st.st_ino), pszName);
            CHECK_EQ_IN(_readdir_ino, uBefore, pszName);
            CHECK_EQ_IN(p->d_type, DT_REG, pszName);
            CHECK_EQ_IN(unsigned(p->d_size), unsigned(st.st_size), pszName);
        } else if (same(pszName, "link")) {
            CHECK_EQ(p->d_type, DT_LNK);
            CHECK(p->d_attr & 0x80);
        } else {
            CHECK_IN(same(pszName, ".") || same(pszName, "..") || same(pszName, "sub"), pszName);
            CHECK_EQ_IN(p->d_type, DT_DIR, pszName);
            CHECK_IN(p->d_attr & 0x10, pszName);
        }
    }
    CHECK_EQ(cSeen, 9u);
    CHECK_EQ(cBare, 3u);
    CHECK(uFirstBare >= 31415926u && uFirstBare <= 31415928u);    // "." and ".." may come first
    CHECK_EQ(errno, 1234);
    CHECK(readdir(pDir) == nullptr);

    // readdir_r fills the caller's record; the position is the stream's.
    rewinddir(pDir);
    CHECK_EQ(telldir(pDir), 0);
    struct dirent Ent, *pResult = nullptr;
    CHECK_EQ(readdir_r(pDir, &Ent, &pResult), 0);
    CHECK(pResult == &Ent && same(Ent.d_name, szFirst));
    CHECK_EQ(telldir(pDir), 1);
    seekdir(pDir, 9);
    CHECK_EQ(readdir_r(pDir, &Ent, &pResult), 0);
    CHECK(pResult == nullptr);
    CHECK_EQ(closedir(pDir), 0);

    // The counter goes on from 1 after it wraps; 0 is never handed out.
    _readdir_ino = 0xffffffffu;
    pDir = opendir("s");
    CHECK(pDir != nullptr);
    unsigned auFromCounter[8], cFromCounter = 0;
    for (struct dirent *p; pDir && cFromCounter < 8;) {
        unsigned uBefore = _readdir_ino;
        if (!(p = readdir(pDir)))
            break;
        if (_readdir_ino != uBefore)
            auFromCounter[cFromCounter++] = p->d_fileno;
    }
    closedir(pDir);
    CHECK(cFromCounter >= 3);
    CHECK_EQ(auFromCounter[0], 0xffffffffu);
    for (unsigned i = 1; i < cFromCounter; i++)
        CHECK_EQ(auFromCounter[i], i);

    // Positions on a stream of five entries.
    CHECK_EQ(mkdir("five", 0777), 0);
    makeFile("five/a");
    makeFile("five/b");
    makeFile("five/c");
    pDir = opendir("five/");
    CHECK(pDir != nullptr);
    if (!pDir)
        return;
    char szAll[260], szRest[260];
    namesOf(pDir, szAll);
    CHECK_EQ(telldir(pDir), 5);
    seekdir(pDir, 2);
    CHECK_EQ(telldir(pDir), 2);
    namesOf(pDir, szRest);
    const char *pszThird = strchr(strchr(szAll, ' ') + 1, ' ') + 1;
    CHECK(same(szRest, pszThird));
    seekdir(pDir, 1000);
    CHECK_EQ(telldir(pDir), 5);
    CHECK(readdir(pDir) == nullptr);
    seekdir(pDir, 1);
    errno = 0;
    seekdir(pDir, -1);
    CHECK_EQ(errno, EINVAL);
    CHECK_EQ(telldir(pDir), 1);
    closedir(pDir);

    // The root of an empty FAT drive has no entries at all: an empty
    // stream, errno as it was; names found there are lower-cased.
    errno = 1234;
    pDir = opendir("E:/");
    CHECK(pDir != nullptr && errno == 1234);
    if (pDir) {
        CHECK(readdir(pDir) == nullptr && telldir(pDir) == 0);
        closedir(pDir);
    }
    makeFile("E:/MIXED.TXT");
    makeFile("D:/MiXed.Txt");
    struct Case {
        const char *pszDir, *pszWant;
    };
    static const Case s_aCases[] = {{"E:/", "mixed.txt"}, {"e:", "mixed.txt"}, {"D:/", "MiXed.Txt"}};
    for (const Case &c : s_aCases) {
        pDir = opendir(c.pszDir);
        CHECK_IN(pDir != nullptr, c.pszDir);
        if (pDir) {
            namesOf(pDir, szAll);
            CHECK_IN(same(szAll, c.pszWant), c.pszDir);
            closedir(pDir);
        }
    }

    // A drive prefix alone lists that drive's current directory.
    pDir = opendir("c:");
    CHECK(pDir != nullptr);
    if (pDir) {
        namesOf(pDir, szAll);
        CHECK(strstr(szAll, " five") != nullptr);
        closedir(pDir);
    }
    checkSerialsInThreads();
}

void checkErrors()
{
    makeFile("file");
    CHECK_EQ(mkdir("d", 0777), 0);
    CHECK_EQ(mkdir("dd", 0777), 0);
    makeFile("dd/x");
    errno = 0;
    CHECK(opendir("file") == nullptr && errno == ENOTDIR);
    CHECK(opendir("nothere") == nullptr && errno == ENOENT);
    CHECK(readdir(nullptr) == nullptr && errno == EBADF);
    errno = 0;
    CHECK(telldir(nullptr) == -1 && errno == EBADF);

    // "./" steps count as characters, with and without a trailing '/';
    // 261 are too many. (The path made absolute must leave room for
    // "\*.*": from the root of D: 250 characters do.)
    CHECK_EQ(mkdir("D:/dd", 0777), 0);
    CHECK_EQ(mkdir("D:/d", 0777), 0);
    makeFile("D:/dd/x");
    CHECK_EQ(_chdir_os2("D:/"), 0);
    char szPath[300] = "D:";
    for (int i = 0; i < 123; i++)
        strcat(szPath, "./");
    strcat(szPath, "dd");
    CHECK_EQ(strlen(szPath), 250u);
    DIR *pDir = opendir(szPath);
    CHECK(pDir != nullptr);
    if (pDir) {
        char szAll[64];
        namesOf(pDir, szAll);
        CHECK(same(szAll, ". .. x"));
        closedir(pDir);
    }
    szPath[248] = 'd';
    szPath[249] = '/';
    pDir = opendir(szPath);
    CHECK(pDir != nullptr);
    closedir(pDir);
    while (strlen(szPath) < 261)
        strcat(szPath, "/");
    errno = 0;
    CHECK(opendir(szPath) == nullptr && errno == ENAMETOOLONG);

    // A directory whose search pattern the file system cannot take: the
    // first search fails for another reason than "no entries", so does
    // opendir.
    char szLong[300];
    CHECK(getcwd(szLong, sizeof szLong) != nullptr);
    for (size_t cchLeft = 257 - strlen(szLong); cchLeft >= 2;) {
        size_t cchPart = cchLeft <= 41 ? cchLeft - 1 : cchLeft == 42 ? 39 : 40;
        cchLeft -= cchPart + 1;
        size_t cch = strlen(szLong);
        szLong[cch] = '/';
        memset(szLong + cch + 1, 'l', cchPart);
        szLong[cch + 1 + cchPart] = '\0';
        CHECK_EQ_IN(mkdir(szLong, 0777), 0, szLong);
    }
    struct stat st;
    CHECK_EQ(strlen(szLong), 257u);
    CHECK_EQ(stat(szLong, &st), 0);
    errno = 0;
    CHECK(opendir(szLong) == nullptr && errno == ENAMETOOLONG);

    // getdents: whole records of a directory descriptor.
    int fd = open("dd", O_RDONLY);
    CHECK(fd >= 0);
    static char s_ab[600];
    errno = 0;
    CHECK_EQ(getdents(fd, s_ab, 279), -1);
    CHECK_EQ(errno, EINVAL);
    CHECK_EQ(getdents(fd, nullptr, 600), -1);
    CHECK_EQ(errno, EFAULT);
    CHECK_EQ(getdents(fd, s_ab, 600), 560);
    const struct dirent *p = reinterpret_cast<const struct dirent *>(s_ab);
    CHECK(same(p[0].d_name, ".") && same(p[1].d_name, ".."));
    CHECK(p[0].d_reclen == 280 && p[0].d_type == DT_DIR);
    off_t off = -1;
    CHECK_EQ(getdirentries(fd, s_ab, 600, &off), 280);
    CHECK(same(p[0].d_name, "x") && p[0].d_type == DT_REG);
    CHECK(off == 0);    // reading does not move the descriptor's position
    CHECK_EQ(getdirentries(fd, s_ab, 600, &off), 0);
    close(fd);
    fd = open("file", O_RDONLY);
    CHECK_EQ(getdents(fd, s_ab, 600), -1);
    CHECK_EQ(errno, ENOTDIR);
    close(fd);
    CHECK_EQ(getdents(fd, s_ab, 600), -1);
    CHECK_EQ(errno, EBADF);
}

// A tree as text: each list in parentheses, after its directory's name.
void render(const struct _dt_node *p, char *psz)
{
    for (bool fFirst = true; p; p = p->next, fFirst = false) {
        if (!fFirst)
            strcat(psz, " ");
        strcat(psz, p->name);
        if (p->sub || (p->attr & 0x10 && strcmp(p->name, ".") && strcmp(p->name, ".."))) {
            strcat(psz, "(");
            render(p->sub, psz);
            strcat(psz, ")");
        }
    }
}

bool treeIs(const char *pszDir, const char *pszMask, int fFlags, const char *pszSpec, const char *pszWant)
{
    struct _dt_tree *pTree = _dt_read(pszDir, pszMask, fFlags);
    if (!pTree)
        return false;
    _dt_sort(pTree, pszSpec);
    static char s_sz[1024];
    s_sz[0] = '\0';
    render(pTree->tree, s_sz);
    _dt_free(pTree);
    if (strcmp(s_sz, pszWant)) {
        out(s_sz);
        out("\n");
        return false;
    }
    return true;
}

void setTime(const char *pszName, time_t t)
{
    struct utimbuf ut = {t, t};
    CHECK_EQ_IN(utime(pszName, &ut), 0, pszName);
}

void checkTrees()
{
    static const char *const s_apszDirs[] = {"t", "t/sub", "t/sub/deeper", "t/other"};
    for (const char *psz : s_apszDirs)
        CHECK_EQ_IN(mkdir(psz, 0777), 0, psz);
    static const char *const s_apszFiles[] = {"t/a.c", "t/B.h", "t/sub/c.c", "t/sub/d.txt", "t/sub/deeper/e.c"};
    for (const char *psz : s_apszFiles)
        makeFile(psz);

    CHECK(treeIs("t", "*.c", _DT_SUBDIRS, "n", ". .. a.c other(. ..) sub(. .. c.c deeper(. .. e.c))"));
    CHECK(treeIs("t/", "*.c", _DT_SUBDIRS | _DT_NODOTS, "n", "a.c other() sub(c.c deeper(e.c))"));
    CHECK(treeIs("t", "*", _DT_NODOTS, "n", "a.c B.h other() sub()"));
    CHECK(treeIs("t", "*.*", _DT_NODOTS, "N", "sub() other() B.h a.c"));
    CHECK(treeIs("t", "*.*", _DT_NODOTS, "fn", "other() sub() a.c B.h"));
    CHECK(treeIs("t", "*.*", _DT_NODOTS, "Fen", "a.c B.h other() sub()"));
    CHECK(treeIs("t", "*.*", _DT_NODOTS, "En", "B.h a.c other() sub()"));
    CHECK(treeIs("t", "nothing*", 0, "n", ". .. other() sub()"));

    // Newest first, ties by name; sizes.
    setTime("t/a.c", 1000000000);
    setTime("t/B.h", 1100000000);
    setTime("t/sub", 1100000000);
    setTime("t/other", 900000000);
    CHECK(treeIs("t", "*.*", _DT_NODOTS, "Tn", "B.h sub() a.c other()"));
    makeFile("t/a.c", "1234");
    makeFile("t/B.h", "12");
    CHECK(treeIs("t", "*.?", _DT_NODOTS, "fSn", "other() sub() a.c B.h"));

    // Times in UTC, as stat gives them (the program runs in a zone five
    // hours west of UTC).
    setTime("t/a.c", 1234567890);
    struct _dt_tree *pTree = _dt_read("t", "a.c", _DT_NODOTS);
    CHECK(pTree && pTree->tree && same(pTree->tree->name, "a.c"));    // the directories follow
    struct stat st;
    CHECK_EQ(stat("t/a.c", &st), 0);
    if (pTree && pTree->tree) {
        const struct _dt_node *p = pTree->tree;
        CHECK_EQ(p->mtime, st.st_mtime);
        CHECK_EQ(p->mtime, 1234567890);
        CHECK(p->size == 4 && p->user == 0 && !(p->attr & 0x10));
    }
    _dt_free(pTree);

    // Names on a FAT drive are lower-cased.
    CHECK_EQ(mkdir("E:/DIR", 0777), 0);
    makeFile("E:/DIR/ONE.C");
    CHECK(treeIs("E:/", "*.c", _DT_SUBDIRS | _DT_NODOTS, "n", "dir(one.c)"));

    // A walk through a link to its own folder ends when the path would
    // pass 260 characters; nothing of the tree is kept.
    Heap_t heap = _udefault(nullptr);
    _HEAPSTATS Before, After;
    CHECK_EQ(_ustats(heap, &Before), 0);
    errno = 0;
    CHECK(_dt_read("loop", "*.*", _DT_SUBDIRS) == nullptr);
    CHECK_EQ(errno, ENAMETOOLONG);
    CHECK_EQ(_uheapchk(heap), _HEAPOK);
    CHECK_EQ(_ustats(heap, &After), 0);
    CHECK_EQ(After._used, Before._used);
    char szLong[300];
    memset(szLong, 'x', 261);
    szLong[261] = '\0';
    CHECK(_dt_read(szLong, "*", 0) == nullptr && errno == ENAMETOOLONG);
}

void checkSplit()
{
    CHECK_EQ(mkdir("t", 0777), 0);
    CHECK_EQ(mkdir("D:/sub", 0777), 0);
    char szCwd[260], szCwdD[260];
    CHECK(getcwd(szCwd, sizeof szCwd) != nullptr);
    CHECK_EQ(_chdir_os2("D:/sub"), 0);
    CHECK_EQ(_getcwd1(szCwdD, 'D'), 0);
    char szTree[300];
    strcpy(szTree, szCwd);
    strcat(szTree, "/t");
    char szTreeBackslash[300];
    strcpy(szTreeBackslash, szTree);
    for (char *p = szTreeBackslash; *p; ++p)
        if (*p == '/')
            *p = '\\';
    strcat(szTreeBackslash, "\\*.txt");

    char szLong[300] = "t/";
    memset(szLong + 2, 'x', 257);
    szLong[259] = '\0';
    struct Case {
        const char *pszSrc, *pszDir, *pszMask;
        int iErrno;
    };
    const Case aCases[] = {
        {"T", szTree, "*.*", 0},
        {"t\\*.c", szTree, "*.c", 0},
        {szTreeBackslash, szTree, "*.txt", 0},
        {"*.txt", szCwd, "*.txt", 0},
        {"c:", szCwd, "*.*", 0},
        {"D:", "D:/sub", "*.*", 0},
        {"d:*.x", "D:/sub", "*.x", 0},
        {"D:/*.x", "D:/", "*.x", 0},
        {"D:\\", "D:/", "*.*", 0},
        {"D:..", "D:/", "*.*", 0},
        {"nothere/*.c", nullptr, nullptr, ENOENT},
        {"E:/none/x", nullptr, nullptr, ENOENT},
        {szLong, nullptr, nullptr, ENAMETOOLONG},
        {"", nullptr, nullptr, ENOENT},
    };
    for (const Case &c : aCases) {
        char szDir[260] = "unchanged", szMask[260] = "unchanged";
        errno = 0;
        int rc = _dt_split(c.pszSrc, szDir, szMask);
        if (c.iErrno) {
            CHECK_IN(rc == -1 && errno == c.iErrno, c.pszSrc);
            CHECK_IN(same(szDir, "unchanged") && same(szMask, "unchanged"), c.pszSrc);
        } else {
            CHECK_IN(rc == 0 && same(szDir, c.pszDir) && same(szMask, c.pszMask), c.pszSrc);
        }
        char sz[260];
        CHECK_IN(getcwd(sz, sizeof sz) && same(sz, szCwd), c.pszSrc);
        CHECK_IN(_getcwd1(sz, 'D') == 0 && same(sz, szCwdD), c.pszSrc);
    }
    CHECK_EQ(_dt_split("t", nullptr, nullptr), 0);
}

const CheckGroup s_aGroups[] = {
    {"streams", checkStreams},
    {"errors", checkErrors},
    {"trees", checkTrees},
    {"split", checkSplit},
};

}  // namespace

int main()
{
    return runGroup(s_aGroups);
}
