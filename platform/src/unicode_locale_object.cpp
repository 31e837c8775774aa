// Locale objects: UniCreateLocaleObject, UniFreeLocaleObject, the
// collation the character and string calls ask for, and
// UniMapCtryToLocale.
//
// An object is a heap record that carries a tag and its own address; a
// pointer whose memory does not hold both is no live object.
#include "unicode_locale_object.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "async_events.h"
#include "exception_dispatch.h"
#include "instance.h"

namespace os2::unicode {

namespace {

struct LocaleRecord {
    uint32_t          tag;      // kLiveTag while the object is live, 0 after
    LocaleRecord     *self;
    const LocaleData *data;
};

constexpr uint32_t kLiveTag = 0x554E4C4F;   // "UNLO"

// The longest language part of a name that can be a locale's ("de_DE").
constexpr size_t kMaxBaseName = 16;

// Reads the language part of a locale name, which ends at the code page
// (".") or the modifier ("@"), into base; what follows it is not read.
// Unit is unsigned char or UniChar.
template <typename Unit>
int readBaseName(const Unit *spec, char (&base)[kMaxBaseName])
{
    for (size_t i = 0;; ++i) {
        if (!probeRead(spec + i, sizeof(Unit)))
            return ULS_INVALID;
        Unit c = spec[i];
        if (c == 0 || c == '.' || c == '@') {
            base[i] = '\0';
            return ULS_SUCCESS;
        }
        if (i + 1 == kMaxBaseName || c > 0x7F)
            return ULS_INVALID;     // no locale has such a name
        base[i] = char(c);
    }
}

// The locale of the empty name: the locale of the instance's country
// (OS2_COUNTRY), en_US for a country without one.
const LocaleData *defaultLocale()
{
    if (const LocaleData *l = localeByCountry(os2::instance().settings.country))
        return l;
    return localeByName("en_US");
}

int resolveName(int kind, const void *spec, const LocaleData **locale)
{
    char base[kMaxBaseName];
    int rc;
    switch (kind) {
    case UNI_MBS_STRING_POINTER:
        rc = readBaseName(static_cast<const unsigned char *>(spec), base);
        break;
    case UNI_UCS_STRING_POINTER:
        rc = readBaseName(static_cast<const UniChar *>(spec), base);
        break;
    case UNI_TOKEN_POINTER:
        return ULS_UNSUPPORTED;
    default:
        return ULS_INVALID;
    }
    if (rc != ULS_SUCCESS)
        return rc;
    *locale = base[0] ? localeByName(base) : defaultLocale();
    return *locale ? ULS_SUCCESS : ULS_INVALID;
}

}  // namespace

const LocaleData *localeObjectData(LocaleObject lobj)
{
    auto *r = static_cast<LocaleRecord *>(lobj);
    if (!r || reinterpret_cast<uintptr_t>(r) % alignof(LocaleRecord) || !probeRead(r, sizeof(*r)))
        return nullptr;
    if (__atomic_load_n(&r->tag, __ATOMIC_ACQUIRE) != kLiveTag || r->self != r)
        return nullptr;
    return r->data;
}

bool localeCollation(LocaleObject lobj, Collation *collation)
{
    const LocaleData *locale = localeObjectData(lobj);
    if (!locale)
        return false;
    if (collation)
        *collation = locale->collation;
    return true;
}

}  // namespace os2::unicode

using namespace os2::unicode;

extern "C" {

OS2API int APIENTRY UniCreateLocaleObject(int locale_spec_type, const void *locale_spec,
                                          LocaleObject *locale_object)
{
    os2::PlatformCall call;
    if (!locale_spec || !os2::probeWrite(locale_object, sizeof(*locale_object)))
        return ULS_INVALID;
    const LocaleData *locale = nullptr;
    if (int rc = resolveName(locale_spec_type, locale_spec, &locale); rc != ULS_SUCCESS)
        return rc;
    auto *r = static_cast<LocaleRecord *>(malloc(sizeof(LocaleRecord)));
    if (!r)
        return ULS_NOMEMORY;
    r->self = r;
    r->data = locale;
    __atomic_store_n(&r->tag, kLiveTag, __ATOMIC_RELEASE);
    *locale_object = r;
    return ULS_SUCCESS;
}

OS2API int APIENTRY UniFreeLocaleObject(LocaleObject locale_object)
{
    os2::PlatformCall call;
    if (!localeObjectData(locale_object) || !os2::probeWrite(locale_object, sizeof(LocaleRecord)))
        return ULS_BADOBJECT;
    // Only one of two racing frees takes the object.
    auto *r = static_cast<LocaleRecord *>(locale_object);
    uint32_t expected = kLiveTag;
    if (!__atomic_compare_exchange_n(&r->tag, &expected, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
        return ULS_BADOBJECT;
    r->self = nullptr;
    free(r);
    return ULS_SUCCESS;
}

OS2API int APIENTRY UniMapCtryToLocale(ULONG country, UniChar *ucs_locale_name, size_t n)
{
    os2::PlatformCall call;
    if (!ucs_locale_name)
        return ULS_INVALID;
    const LocaleData *locale = localeByCountry(country);
    if (!locale)
        return ULS_INVALID;
    size_t units = strlen(locale->name) + 1;
    if (n < units)
        return ULS_BUFFERFULL;
    if (!os2::probeWrite(ucs_locale_name, units * sizeof(UniChar)))
        return ULS_INVALID;
    for (size_t i = 0; i < units; ++i)
        ucs_locale_name[i] = static_cast<unsigned char>(locale->name[i]);
    return ULS_SUCCESS;
}

}  // extern "C"
