// Bounded access to the records of an FEA2 list that OS/2 handed back: a
// record is used only when its header, its name with the NUL and its value
// all lie inside the list's cbList and the buffer it came in.
#pragma once

#include <os2.h>

namespace fsea {

// The record at off of pList, which lies in a buffer of cbBuf bytes; null
// when it does not lie wholly inside the list.
inline const FEA2 *recordAt(const FEA2LIST *pList, unsigned cbBuf, unsigned off)
{
    unsigned cbLimit = pList->cbList < cbBuf ? unsigned(pList->cbList) : cbBuf;
    if (off < sizeof(ULONG) || off >= cbLimit || cbLimit - off < 8)
        return nullptr;
    auto *pFea = reinterpret_cast<const FEA2 *>(reinterpret_cast<const char *>(pList) + off);
    if (cbLimit - off - 8 < unsigned(pFea->cbName) + 1 + pFea->cbValue)
        return nullptr;
    return pFea;
}

// The record after pFea at off, or null at the list's end; *pfBad is set
// when the link points backwards or out of the list.
inline const FEA2 *nextRecord(const FEA2LIST *pList, unsigned cbBuf, unsigned *poff, const FEA2 *pFea, bool *pfBad)
{
    ULONG oNext = pFea->oNextEntryOffset;
    if (oNext <= 9)
        return nullptr;
    unsigned cbLimit = pList->cbList < cbBuf ? unsigned(pList->cbList) : cbBuf;
    const FEA2 *pNext = oNext < cbLimit - *poff ? recordAt(pList, cbBuf, *poff + unsigned(oNext)) : nullptr;
    if (!pNext) {
        *pfBad = true;
        return nullptr;
    }
    *poff += unsigned(oNext);
    return pNext;
}

// The value of a record: its type, data length and data.
inline const unsigned char *valueOf(const FEA2 *pFea)
{
    return reinterpret_cast<const unsigned char *>(pFea->szName) + pFea->cbName + 1;
}

}  // namespace fsea

namespace fsea {

// What the first record of a list asked for SYMLINK holds.
enum class Link { None, Bad, Target };
struct LinkValue {
    unsigned usType;
    unsigned cbData;
    unsigned cbValue;
    const char *pchTarget;
    char chFirst;       // the first byte of the value's data, 0 when it has none
};

// None: the list has no value (a file, not a link); Target: a valid link
// text of 1 to cbData bytes; Bad: anything else (the fields tell what).
inline Link symlinkOf(const FEA2LIST *pList, unsigned cbBuf, LinkValue *pValue)
{
    *pValue = LinkValue{0, 0, 0, "", 0};
    if (pList->cbList <= 9)
        return Link::None;
    const FEA2 *pFea = recordAt(pList, cbBuf, sizeof(ULONG));
    if (!pFea)
        return Link::Bad;
    if (pFea->cbValue == 0)
        return Link::None;
    const unsigned char *pb = valueOf(pFea);
    pValue->cbValue = pFea->cbValue;
    if (pFea->cbValue < 4)
        return Link::Bad;
    pValue->usType = pb[0] | unsigned(pb[1]) << 8;
    pValue->cbData = pb[2] | unsigned(pb[3]) << 8;
    pValue->pchTarget = reinterpret_cast<const char *>(pb + 4);
    pValue->chFirst = pFea->cbValue > 4 ? char(pb[4]) : '\0';
    if (pValue->usType != EAT_ASCII || pValue->cbData == 0 || pValue->cbData > pValue->cbValue - 4u ||
        pValue->chFirst == '\0')
        return Link::Bad;
    return Link::Target;
}

}  // namespace fsea
