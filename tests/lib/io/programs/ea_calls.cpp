// The extended-attribute interface, each group of checks chosen by the
// first word of the command tail; the exit status is the number of failed
// checks.
//   single    _ea_get, _ea_put, _ea_remove and _ea_free, by path and handle
//   edit      the descriptor edits in memory
//   file      _ead_read, _ead_write with and without merge, _ead_enum
//   lists     FEA2 lists and FEALISTs, golden bytes and malformed lists
//   many      500 attributes written and read back
//   put N     writes N attributes "P<i>" = "v<i>" to shared.tmp
//   check N   reads them back, with no other attribute there
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ea.h>
#include <sys/ead.h>
#include <os2.h>

#include "../../str/programs/checks.h"

namespace {

HFILE createFile(const char *pszName)
{
    HFILE h = 0;
    ULONG ulAction = 0;
    APIRET rc = DosOpen(pszName, &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                        OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr);
    CHECK_EQ_IN(rc, 0, pszName);
    return h;
}

// The names of the file's attributes in stored order, joined by ",".
struct Names {
    char ach[8192];
    size_t cch;
};
int addName(_ead, const struct _DENA2 *pv, void *arg)
{
    const DENA2 *p = reinterpret_cast<const DENA2 *>(pv);
    Names *pNames = static_cast<Names *>(arg);
    if (pNames->cch)
        pNames->ach[pNames->cch++] = ',';
    memcpy(pNames->ach + pNames->cch, p->szName, p->cbName);
    pNames->cch += p->cbName;
    pNames->ach[pNames->cch] = '\0';
    return 0;
}
const char *namesOf(const char *pszPath)
{
    static Names names;
    names.cch = 0;
    names.ach[0] = '\0';
    _ead ead = _ead_create();
    CHECK_EQ(_ead_enum(ead, pszPath, 0, addName, &names), 0);
    _ead_destroy(ead);
    return names.ach;
}

void checkSingle()
{
    const HFILE h = createFile("single.tmp");
    struct _ea ea = {7, 7, &ea};
    CHECK_EQ(_ea_get(&ea, "single.tmp", 0, "MISSING"), 0);
    CHECK(ea.size == 0 && ea.value == nullptr && ea.flags == 0);

    char achValue[] = "value";
    struct _ea put = {0x80, 5, achValue};
    CHECK_EQ(_ea_put(&put, "single.tmp", 0, "ONE"), 0);
    CHECK_EQ(_ea_get(&ea, nullptr, int(h), "ONE"), 0);
    CHECK_EQ(ea.flags, 0x80);
    CHECK_EQ(ea.size, 5);
    CHECK(ea.value && memcmp(ea.value, "value", 5) == 0);
    _ea_free(&ea);
    CHECK(ea.value == nullptr);
    _ea_free(&ea);

    // By handle; a size of 0 removes.
    put.flags = 0;
    CHECK_EQ(_ea_put(&put, nullptr, int(h), "TWO"), 0);
    CHECK(strcmp(namesOf("single.tmp"), "ONE,TWO") == 0);
    struct _ea none = {0, 0, nullptr};
    CHECK_EQ(_ea_put(&none, "single.tmp", 0, "ONE"), 0);
    CHECK(strcmp(namesOf("single.tmp"), "TWO") == 0);
    CHECK_EQ(_ea_remove("single.tmp", 0, "TWO"), 0);
    CHECK(strcmp(namesOf("single.tmp"), "") == 0);

    // The largest value under a one-letter name, and the limits.
    static char achBig[65536];
    for (size_t i = 0; i < sizeof(achBig); i++)
        achBig[i] = char(i * 7);
    struct _ea big = {0, 65535, achBig};
    CHECK_EQ(_ea_put(&big, "single.tmp", 0, "B"), 0);
    CHECK_EQ(_ea_get(&ea, "single.tmp", 0, "B"), 0);
    CHECK_EQ(ea.size, 65535);
    CHECK(ea.value && memcmp(ea.value, achBig, 65535) == 0);
    _ea_free(&ea);
    big.size = 65536;
    errno = 0;
    CHECK_EQ(_ea_put(&big, "single.tmp", 0, "B"), -1);
    CHECK_EQ(errno, EINVAL);
    char achLong[300];
    memset(achLong, 'N', sizeof(achLong));
    achLong[256] = '\0';
    errno = 0;
    CHECK_EQ(_ea_put(&put, "single.tmp", 0, achLong), -1);
    CHECK_EQ(errno, EINVAL);
    errno = 0;
    CHECK_EQ(_ea_put(&put, "single.tmp", 0, ""), -1);
    CHECK_EQ(errno, EINVAL);
    errno = 0;
    CHECK_EQ(_ea_get(&ea, "no-such-dir\\x.tmp", 0, "ONE"), -1);
    CHECK_EQ(errno, ENOENT);
    DosClose(h);
}

void checkEdit()
{
    _ead ead = _ead_create();
    CHECK_EQ(_ead_count(ead), 0);
    CHECK(_ead_get_fea2list(ead) == nullptr);
    CHECK_EQ(_ead_fea2list_size(ead), 0);
    CHECK_EQ(_ead_add(ead, "A", 0, "1", 1), 1);
    CHECK_EQ(_ead_add(ead, "BB", 0x80, "22", 2), 2);
    CHECK_EQ(_ead_add(ead, "CCC", 0, "333", 3), 3);
    CHECK_EQ(_ead_value_size(ead, 0), 0);       // only _ead_read counts
    CHECK_EQ(_ead_name_len(ead, 0), 0);
    CHECK_EQ(_ead_find(ead, "BB"), 2);
    errno = 0;
    CHECK_EQ(_ead_find(ead, "bb"), -1);
    CHECK_EQ(errno, ENOENT);
    CHECK_EQ(_ead_get_flags(ead, 2), 0x80);
    CHECK_EQ(_ead_name_len(ead, 3), 3);
    CHECK(strcmp(_ead_get_name(ead, 3), "CCC") == 0);
    errno = 0;
    CHECK(_ead_get_name(ead, 0) == nullptr);
    CHECK_EQ(errno, EINVAL);
    errno = 0;
    CHECK_EQ(_ead_get_flags(ead, 4), -1);
    CHECK_EQ(errno, EINVAL);
    CHECK_EQ(_ead_value_size(ead, -1), -1);

    // An existing name is replaced in place: a longer value moves the rest.
    CHECK_EQ(_ead_add(ead, "BB", 0, "longer value", 12), 2);
    CHECK_EQ(_ead_count(ead), 3);
    CHECK_EQ(_ead_value_size(ead, 2), 12);
    CHECK(memcmp(_ead_get_value(ead, 2), "longer value", 12) == 0);
    CHECK(memcmp(_ead_get_value(ead, 3), "333", 3) == 0);
    CHECK_EQ(_ead_get_flags(ead, 2), 0);
    CHECK_EQ(_ead_replace(ead, 1, 0x80, "", 0), 0);
    CHECK_EQ(_ead_value_size(ead, 1), 0);
    CHECK_EQ(_ead_replace(ead, 4, 0, "x", 1), -1);
    // 4 + (9+1+0 -> 12) + (9+2+12 -> 24) + (9+3+3 -> 16)
    CHECK_EQ(_ead_fea2list_size(ead), 4 + 12 + 24 + 16);

    // Sorting touches the index only.
    CHECK_EQ(_ead_add(ead, "AA", 0, "aa", 2), 4);
    _ead_sort(ead);
    CHECK(strcmp(_ead_get_name(ead, 2), "AA") == 0 && strcmp(_ead_get_name(ead, 4), "CCC") == 0);

    // Deleting the last entry ends the list at the one before it.
    CHECK_EQ(_ead_delete(ead, 5), -1);
    _ead_sort(ead);     // back to buffer order through a rebuild below
    CHECK_EQ(_ead_make_index(ead, _ead_count(ead)), 0);
    CHECK_EQ(_ead_delete(ead, 4), 0);
    CHECK_EQ(_ead_count(ead), 3);
    const FEA2LIST *pList = reinterpret_cast<const FEA2LIST *>(_ead_get_fea2list(ead));
    const FEA2 *pThird = reinterpret_cast<const FEA2 *>(_ead_get_name(ead, 3) - 8);
    CHECK_EQ(pThird->oNextEntryOffset, 0);
    CHECK_EQ(pList->cbList, 4 + 12 + 24 + 16);
    CHECK_EQ(_ead_delete(ead, 1), 0);
    CHECK(strcmp(_ead_get_name(ead, 1), "BB") == 0);

    // Copies.
    _ead copy = _ead_create();
    CHECK_EQ(_ead_copy(copy, ead, 0), 0);
    CHECK_EQ(_ead_count(copy), 2);
    CHECK_EQ(_ead_copy(copy, ead, 2), 0);
    CHECK_EQ(_ead_count(copy), 2);
    CHECK_EQ(_ead_copy(copy, ead, 3), -1);
    errno = 0;
    CHECK_EQ(_ead_add(copy, "", 0, "x", 1), -1);
    CHECK_EQ(errno, EINVAL);
    CHECK_EQ(_ead_add(copy, "V", 0, "x", 65536), -1);
    _ead_clear(copy);
    CHECK_EQ(_ead_count(copy), 0);
    CHECK_EQ(_ead_add(copy, "Z", 0, "z", 1), 1);
    _ead_destroy(copy);
    _ead_destroy(ead);
}

void checkFile()
{
    const HFILE h = createFile("file.tmp");
    char achForeign[] = "foreign";
    struct _ea foreign = {0, 7, achForeign};
    CHECK_EQ(_ea_put(&foreign, "file.tmp", 0, "FOREIGN"), 0);

    _ead ead = _ead_create();
    CHECK_EQ(_ead_read(ead, "file.tmp", 0, 0), 0);
    CHECK_EQ(_ead_count(ead), 1);
    CHECK_EQ(_ead_value_size(ead, 0), 7);
    CHECK_EQ(_ead_name_len(ead, 0), 7);
    CHECK_EQ(_ead_add(ead, "MINE", 0, "m", 1), 2);
    CHECK_EQ(_ead_value_size(ead, 0), 7);
    CHECK_EQ(_ead_add(ead, "LAST", 0, "l", 1), 3);
    CHECK_EQ(_ead_delete(ead, 3), 0);
    CHECK_EQ(_ead_delete(ead, 1), 0);

    // With merge the file keeps FOREIGN; without, only what ead holds.
    CHECK_EQ(_ead_write(ead, "file.tmp", 0, 1), 0);
    CHECK(strcmp(namesOf("file.tmp"), "FOREIGN,MINE") == 0);
    CHECK_EQ(_ead_write(ead, nullptr, int(h), 0), 0);
    CHECK(strcmp(namesOf("file.tmp"), "MINE") == 0);

    _ead back = _ead_create();
    CHECK_EQ(_ead_read(back, nullptr, int(h), 0), 0);
    CHECK_EQ(_ead_count(back), 1);
    CHECK(strcmp(_ead_get_name(back, 1), "MINE") == 0);
    CHECK(memcmp(_ead_get_value(back, 1), "m", 1) == 0);
    // An empty descriptor written without merge empties the file.
    _ead_clear(back);
    CHECK_EQ(_ead_write(back, "file.tmp", 0, 0), 0);
    CHECK(strcmp(namesOf("file.tmp"), "") == 0);
    CHECK_EQ(_ead_read(back, "file.tmp", 0, 0), 0);
    CHECK_EQ(_ead_count(back), 0);
    CHECK_EQ(_ead_value_size(back, 0), 0);

    // A path of 300 bytes.
    char achPath[301];
    memset(achPath, 'p', 300);
    achPath[300] = '\0';
    errno = 0;
    CHECK_EQ(_ead_enum(back, achPath, 0, addName, nullptr), -1);
    CHECK_EQ(errno, ENAMETOOLONG);
    errno = 0;
    CHECK_EQ(_ead_read(back, "missing.tmp", 0, 0), -1);
    CHECK_EQ(errno, ENOENT);
    _ead_destroy(back);
    _ead_destroy(ead);
    DosClose(h);
}

void checkLists()
{
    _ead ead = _ead_create();
    CHECK_EQ(_ead_add(ead, "AB", 0x80, "xyz", 3), 1);
    CHECK_EQ(_ead_add(ead, "C", 0, "", 0), 2);
    // FEA2: cbList, then {next 16, 0x80, 2, 3, "AB\0xyz" + pad},
    // {next 0, 0, 1, 0, "C\0" + pad}.
    static const unsigned char abFea2[] = {
        0x20, 0, 0, 0,                                          // cbList 32
        16, 0, 0, 0, 0x80, 2, 3, 0, 'A', 'B', 0, 'x', 'y', 'z', 0, 0,
        0, 0, 0, 0, 0, 1, 0, 0, 'C', 0, 0, 0,
    };
    CHECK_EQ(_ead_fea2list_size(ead), sizeof(abFea2));
    CHECK(memcmp(_ead_get_fea2list(ead), abFea2, sizeof(abFea2)) == 0);
    static const unsigned char abFea[] = {
        0x14, 0, 0, 0,                                          // cbList 20
        0x80, 2, 3, 0, 'A', 'B', 0, 'x', 'y', 'z',
        0, 1, 0, 0, 'C', 0,
    };
    struct _FEALIST *pFea = _ead_fea2list_to_fealist(_ead_get_fea2list(ead));
    CHECK(pFea && memcmp(pFea, abFea, sizeof(abFea)) == 0);
    struct _FEA2LIST *pFea2 = _ead_fealist_to_fea2list(pFea);
    CHECK(pFea2 && memcmp(pFea2, abFea2, sizeof(abFea2)) == 0);
    free(pFea);

    _ead loaded = _ead_create();
    CHECK_EQ(_ead_use_fea2list(loaded, pFea2), 0);
    CHECK_EQ(_ead_count(loaded), 2);
    CHECK(strcmp(_ead_get_name(loaded, 2), "C") == 0);
    free(pFea2);

    // Malformed lists: a record past cbList, a next offset out of it.
    unsigned char abBad[sizeof(abFea2)];
    memcpy(abBad, abFea2, sizeof(abBad));
    abBad[0] = 12;
    errno = 0;
    CHECK_EQ(_ead_use_fea2list(loaded, reinterpret_cast<const FEA2LIST *>(abBad)), -1);
    CHECK_EQ(errno, EINVAL);
    memcpy(abBad, abFea2, sizeof(abBad));
    abBad[4] = 200;
    CHECK(_ead_fea2list_to_fealist(reinterpret_cast<const FEA2LIST *>(abBad)) == nullptr);
    unsigned char abBadFea[sizeof(abFea)];
    memcpy(abBadFea, abFea, sizeof(abBadFea));
    abBadFea[6] = 40;   // a value running past the list
    errno = 0;
    CHECK(_ead_fealist_to_fea2list(reinterpret_cast<const struct _FEALIST *>(abBadFea)) == nullptr);
    CHECK_EQ(errno, EINVAL);
    // An empty list.
    static const ULONG ulEmpty = 4;
    CHECK_EQ(_ead_use_fea2list(loaded, reinterpret_cast<const FEA2LIST *>(&ulEmpty)), 0);
    CHECK_EQ(_ead_count(loaded), 0);
    pFea = _ead_fea2list_to_fealist(reinterpret_cast<const FEA2LIST *>(&ulEmpty));
    CHECK(pFea && *reinterpret_cast<ULONG *>(pFea) == 4);
    free(pFea);
    _ead_destroy(loaded);
    _ead_destroy(ead);
}

void nameOf(char *pch, const char *pszPrefix, int i)
{
    strcpy(pch, pszPrefix);
    pch += strlen(pch);
    char achDigits[12];
    int c = 0;
    do
        achDigits[c++] = char('0' + i % 10);
    while (i /= 10);
    while (c)
        *pch++ = achDigits[--c];
    *pch = '\0';
}

// n attributes "N<i>" = "v<i>". (A file holds 64 KiB of attributes at
// most, which their names and sizes never fill the 128 KiB enumeration
// buffer with.)
void writeMany(const char *pszPath, int n)
{
    _ead ead = _ead_create();
    for (int i = 0; i < n; i++) {
        char achName[256], achValue[16];
        nameOf(achName, "N", i);
        nameOf(achValue, "v", i);
        CHECK_EQ(_ead_add(ead, achName, 0, achValue, int(strlen(achValue))), i + 1);
    }
    CHECK_EQ(_ead_write(ead, pszPath, 0, 0), 0);
    _ead_destroy(ead);
}

void readMany(const char *pszPath, int n)
{
    _ead ead = _ead_create();
    CHECK_EQ(_ead_read(ead, pszPath, 0, 0), 0);
    CHECK_EQ(_ead_count(ead), n);
    for (int i = 0; i < n; i++) {
        char achName[256], achValue[16];
        nameOf(achName, "N", i);
        nameOf(achValue, "v", i);
        const int iFound = _ead_find(ead, achName);
        CHECK_IN(iFound > 0, achName);
        if (iFound > 0) {
            CHECK_EQ_IN(_ead_value_size(ead, iFound), strlen(achValue), achName);
            CHECK_IN(memcmp(_ead_get_value(ead, iFound), achValue, strlen(achValue)) == 0, achName);
        }
    }
    _ead_destroy(ead);
}

void checkMany()
{
    DosClose(createFile("many.tmp"));
    writeMany("many.tmp", 500);
    readMany("many.tmp", 500);
}

}  // namespace

int main()
{
    if (commandIs("put") || commandIs("check")) {
        const int n = int(parseNumber(commandArgument()));
        if (commandIs("put")) {
            DosClose(createFile("shared.tmp"));
            writeMany("shared.tmp", n);
        } else {
            readMany("shared.tmp", n);
        }
        return gcFailed;
    }
    static const CheckGroup aGroups[] = {
        {"single", checkSingle}, {"edit", checkEdit}, {"file", checkFile},
        {"lists", checkLists},   {"many", checkMany},
    };
    return runGroup(aGroups);
}
