// What a locale object tells: UniQueryLocaleItem, UniQueryLocaleInfo and
// UniFreeLocaleInfo.
#include <string.h>

#include <initializer_list>

#include "async_events.h"
#include "exception_dispatch.h"
#include "unicode_locale_object.h"
#include "unicode_memory.h"

namespace os2::unicode {

namespace {

// Counts the terminator too: "EUR" takes 4 units, the empty string 1.
size_t textUnits(Text t)
{
    size_t n = 0;
    while (t[n])
        ++n;
    return n + 1;
}

// Counts the closing 0 or -1 too: {3, 3, 0} takes 3 units, {0} takes 1.
size_t groupingUnits(const short *g)
{
    size_t n = 0;
    while (g[n] != 0 && g[n] != -1)
        ++n;
    return n + 1;
}

// Fills a UniLconv block: the record first, then the grouping arrays and
// the strings behind it.
class LconvWriter {
public:
    // The cursor starts right behind the record. Nothing here checks for the end of the block, so
    // it must have the size lconvBlockSize gives for the same locale.
    explicit LconvWriter(void *block)
        : lconv_(static_cast<UniLconv *>(block)), cursor_(reinterpret_cast<unsigned short *>(lconv_ + 1)) {}

    UniLconv *lconv() const { return lconv_; }

    UniChar *text(Text t)
    {
        // Keeps the start of the copy, since the loop moves the cursor past the terminator.
        UniChar *at = cursor_;
        for (size_t i = 0, n = textUnits(t); i < n; ++i)
            *cursor_++ = t[i];
        return at;
    }

    short *grouping(const short *g)
    {
        auto *at = reinterpret_cast<short *>(cursor_);
        memcpy(at, g, groupingUnits(g) * sizeof(short));
        // A short is as wide as a unit, so strings and groupings can share one cursor and stay
        // aligned.
        cursor_ += groupingUnits(g);
        return at;
    }

private:
    // Must stay declared before cursor_, whose initializer reads it.
    UniLconv *lconv_;
    unsigned short *cursor_;
};

// Has to count every text and grouping that fillLconv writes, or the writer runs past the block.
// For "C" that is 2 units of groupings, 2 for "." and 11 for the empty texts: 15 units behind the
// record.
size_t lconvBlockSize(const LocaleData &l)
{
    size_t units = groupingUnits(l.grouping) + groupingUnits(l.monGrouping);
    for (Text t : {l.decimalPoint, l.thousandsSep, l.intCurrSymbol, l.currencySymbol, l.monDecimalPoint,
                   l.monThousandsSep, l.positiveSign, l.negativeSign, l.debitSign, l.creditSign,
                   l.leftParenthesis, l.rightParenthesis})
        units += textUnits(t);
    return sizeof(UniLconv) + units * sizeof(UniChar);
}

void fillLconv(const LocaleData &l, LconvWriter &w)
{
    UniLconv *c = w.lconv();
    // The block comes from malloc, so whatever is not assigned below would otherwise hold leftover
    // bytes.
    memset(c, 0, sizeof(*c));
    c->decimal_point = w.text(l.decimalPoint);
    c->thousands_sep = w.text(l.thousandsSep);
    c->grouping = w.grouping(l.grouping);
    c->int_curr_symbol = w.text(l.intCurrSymbol);
    c->currency_symbol = w.text(l.currencySymbol);
    c->mon_decimal_point = w.text(l.monDecimalPoint);
    c->mon_thousands_sep = w.text(l.monThousandsSep);
    c->mon_grouping = w.grouping(l.monGrouping);
    c->positive_sign = w.text(l.positiveSign);
    c->negative_sign = w.text(l.negativeSign);
    c->int_frac_digits = l.numbers.intFracDigits;
    c->frac_digits = l.numbers.fracDigits;
    c->p_cs_precedes = l.numbers.pCsPrecedes;
    c->p_sep_by_space = l.numbers.pSepBySpace;
    c->n_cs_precedes = l.numbers.nCsPrecedes;
    c->n_sep_by_space = l.numbers.nSepBySpace;
    c->p_sign_posn = l.numbers.pSignPosn;
    c->n_sign_posn = l.numbers.nSignPosn;
    c->debit_sign = w.text(l.debitSign);
    c->credit_sign = w.text(l.creditSign);
    c->left_parenthesis = w.text(l.leftParenthesis);
    c->right_parenthesis = w.text(l.rightParenthesis);
}

}  // namespace

}  // namespace os2::unicode

using namespace os2::unicode;

extern "C" {

// The caller gets its own copy, to be released with UniFreeMem.
OS2API int APIENTRY UniQueryLocaleItem(LocaleObject locale_object, LocaleItem item, UniChar **item_value)
{
    os2::PlatformCall call;
    const LocaleData *locale = localeObjectData(locale_object);
    if (!locale)
        return ULS_BADOBJECT;
    Text text = localeItemText(*locale, item);
    // Checked before allocating, so a bad pointer leaves no block behind.
    if (!text || !os2::probeWrite(item_value, sizeof(*item_value)))
        return ULS_INVALID;
    size_t units = textUnits(text);
    auto *value = static_cast<UniChar *>(allocateBlock(BlockKind::Memory, units * sizeof(UniChar)));
    if (!value)
        return ULS_NOMEMORY;
    // Copied unit by unit because char16_t and UniChar are distinct types; the count includes the
    // terminator.
    for (size_t i = 0; i < units; ++i)
        value[i] = text[i];
    *item_value = value;
    return ULS_SUCCESS;
}

OS2API int APIENTRY UniQueryLocaleInfo(LocaleObject locale_object, UniLconv **info)
{
    os2::PlatformCall call;
    const LocaleData *locale = localeObjectData(locale_object);
    if (!locale)
        return ULS_BADOBJECT;
    if (!os2::probeWrite(info, sizeof(*info)))
        return ULS_INVALID;
    // Record, groupings and strings share this one block, so a single free releases them all. Its
    // kind makes UniFreeMem refuse it.
    void *block = allocateBlock(BlockKind::LocaleInfo, lconvBlockSize(*locale));
    if (!block)
        return ULS_NOMEMORY;
    LconvWriter writer(block);
    fillLconv(*locale, writer);
    *info = writer.lconv();
    return ULS_SUCCESS;
}

// Null, a block of another kind or one whose tag is already cleared gives ULS_BADOBJECT.
OS2API int APIENTRY UniFreeLocaleInfo(UniLconv *info)
{
    os2::PlatformCall call;
    return releaseBlock(BlockKind::LocaleInfo, info) ? ULS_SUCCESS : ULS_BADOBJECT;
}

}  // extern "C"
