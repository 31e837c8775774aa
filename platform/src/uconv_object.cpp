// Conversion objects: UniCreateUconvObject, UniFreeUconvObject,
// UniQueryUconvObject, UniSetUconvObject, and UniMapCpToUcsCp, which names
// a code page by its number. An object is a heap record of this process;
// a handle is only ever read through after the list of live objects has
// found it. The calls that take the list's lock or the heap hold the
// thread's asynchronous events (a kill, a suspension) until they end, so
// none lands while a lock is taken.
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "async_events.h"
#include "uconv.h"

namespace os2::uconv {

namespace {

constexpr uint32_t kMagic = 0x564E4355;     // "UCNV"
constexpr size_t kMaxNameUnits = 64;        // the longest name taken, terminator included

// The live objects, in buckets by address.
constexpr size_t kBuckets = 64;
Object *gBuckets[kBuckets];
pthread_mutex_t gObjectsLock = PTHREAD_MUTEX_INITIALIZER;

size_t bucketOf(const void *p) { return (uintptr_t(p) >> 4) % kBuckets; }

void enlist(Object *o)
{
    pthread_mutex_lock(&gObjectsLock);
    Object *&head = gBuckets[bucketOf(o)];
    o->next = head;
    head = o;
    pthread_mutex_unlock(&gObjectsLock);
}

// Takes the object off the list; false when it is not on it.
bool delist(UconvObject uobj)
{
    pthread_mutex_lock(&gObjectsLock);
    bool found = false;
    for (Object **at = &gBuckets[bucketOf(uobj)]; *at; at = &(*at)->next) {
        if (*at == uobj) {
            *at = (*at)->next;
            found = true;
            break;
        }
    }
    pthread_mutex_unlock(&gObjectsLock);
    return found;
}

// The attributes of a new object: no substitution, the initial state.
void defaultAttributes(const CodePage &page, bool bigEndian, uconv_attribute_t *a)
{
    memset(a, 0, sizeof(*a));
    a->mb_min_len = char(page.minLength);
    a->mb_max_len = char(page.maxLength);
    a->usc_min_len = 1;
    a->usc_max_len = 1;
    a->esid = page.esid;
    a->subuni_len = 1;
    a->subuni[0] = kSubstitute;
    if (page.scheme == Scheme::Ucs2) {
        a->endian_source = bigEndian ? 0xFEFF : 0xFFFE;
        a->subchar_len = 2;
        a->subchar[0] = char(bigEndian ? kSubstitute >> 8 : kSubstitute & 0xFF);
        a->subchar[1] = char(bigEndian ? kSubstitute & 0xFF : kSubstitute >> 8);
    } else {
        a->subchar_len = 1;
        a->subchar[0] = char(kSubstituteByte);
    }
}

}  // namespace

Object *liveObject(UconvObject uobj)
{
    if (!uobj)
        return nullptr;
    pthread_mutex_lock(&gObjectsLock);
    Object *found = nullptr;
    for (Object *o = gBuckets[bucketOf(uobj)]; o && !found; o = o->next)
        if (o == uobj && o->magic == kMagic)
            found = o;
    pthread_mutex_unlock(&gObjectsLock);
    return found;
}

}  // namespace os2::uconv

using namespace os2::uconv;

extern "C" {

OS2API int APIENTRY UniCreateUconvObject(const UniChar *code_set, UconvObject *uobj)
{
    os2::PlatformCall call;
    if (!uobj)
        return ULS_INVALID;
    *uobj = nullptr;
    if (!code_set)
        return ULS_INVALID;
    char name[kMaxNameUnits];
    size_t n = 0;
    for (; code_set[n]; ++n) {
        if (n + 1 == kMaxNameUnits || code_set[n] >= 0x80)
            return ULS_INVALID;
        name[n] = char(code_set[n]);
    }
    name[n] = 0;

    bool bigEndian = false;
    const CodePage *page = n ? codePageByName(name, &bigEndian) : &processCodePage();
    if (!page)
        return ULS_INVALID;
    const ByteTables *tables = nullptr;
    if (page->scheme == Scheme::Bytes && !(tables = byteTables(*page)))
        return ULS_UNSUPPORTED;
    auto *o = static_cast<Object *>(malloc(sizeof(Object)));
    if (!o)
        return ULS_NOMEMORY;
    o->magic = kMagic;
    o->page = page;
    o->tables = tables;
    o->bigEndian = bigEndian;
    defaultAttributes(*page, bigEndian, &o->attr);
    enlist(o);
    *uobj = o;
    return ULS_SUCCESS;
}

OS2API int APIENTRY UniFreeUconvObject(UconvObject uobj)
{
    os2::PlatformCall call;
    if (!uobj || !delist(uobj))
        return ULS_BADOBJECT;
    auto *o = static_cast<Object *>(uobj);
    o->magic = 0;
    free(o);
    return ULS_SUCCESS;
}

OS2API int APIENTRY UniQueryUconvObject(UconvObject uobj, uconv_attribute_t *attr, size_t size, char first[256],
                                        char other[256], void *udcrange)
{
    os2::PlatformCall call;
    const Object *o = liveObject(uobj);
    if (!o)
        return ULS_BADOBJECT;
    if (attr)
        memcpy(attr, &o->attr, size < sizeof(*attr) ? size : sizeof(*attr));
    if (first)
        firstByteTable(*o->page, o->tables, reinterpret_cast<uint8_t *>(first));
    return ULS_SUCCESS;
}

OS2API int APIENTRY UniSetUconvObject(UconvObject uobj, uconv_attribute_t *attr)
{
    os2::PlatformCall call;
    Object *o = liveObject(uobj);
    if (!o)
        return ULS_BADOBJECT;
    if (!attr)
        return ULS_INVALID;
    if (attr->options & ~(UCONV_OPTION_SUBST_FROM_UCS | UCONV_OPTION_SUBST_TO_UCS))
        return ULS_BADATTR;
    o->attr.options = attr->options;
    o->attr.state = attr->state;
    o->attr.converttype = attr->converttype;
    return ULS_SUCCESS;
}

OS2API int APIENTRY UniMapCpToUcsCp(ULONG ulCodePage, UniChar *ucsCodePage, size_t n)
{
    if (!ucsCodePage)
        return ULS_INVALID;
    const CodePage *page = ulCodePage ? codePageByNumber(ulCodePage) : &processCodePage();
    if (!page)
        return ULS_INVALID;
    size_t length = strlen(page->name);
    if (n <= length)
        return ULS_BUFFERFULL;
    for (size_t i = 0; i <= length; ++i)
        ucsCodePage[i] = UniChar(uint8_t(page->name[i]));
    return ULS_SUCCESS;
}

}  // extern "C"
