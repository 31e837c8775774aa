// The parser of LIBC_HOOK_DLLS, compiled into a host test as it stands:
// whole values taken apart entry by entry, and where malformed ones stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/hooks_parse.h"

using namespace corvx0::hooks;

namespace {

struct Parsed {
    std::vector<std::string> entries;   // "dll|symbol|type"
    std::string error;                  // the format of the error that stopped parsing, or ""
    std::string rest;                   // where that entry began
    // -1 stands for an error that carries no length.
    int count = -1;
};

const char *typeName(HookType t)
{
    return t == HookType::Generic ? "generic" : t == HookType::PathRewrite ? "pathrewrite" : "other";
}

// Calls parseNextHook until it reports the end or an error. The parser moves cursor through
// value's own characters, so value must live as long as the loop; the names and the rest are
// copied out into strings.
Parsed parseAll(const std::string &value)
{
    Parsed p;
    const char *cursor = value.c_str();
    HookSpec spec;
    ParseError error;
    // No value below comes near 100 entries, so reaching the limit means that cursor stands still,
    // and the test fails instead of hanging.
    for (int guard = 0; guard < 100; ++guard) {
        ParseStatus s = parseNextHook(&cursor, &spec, &error);
        if (s == ParseStatus::End)
            return p;
        if (s == ParseStatus::Error) {
            p.error = error.pszFormat;
            p.rest = error.pszRest;
            // cb is read only when fHasCount is set; otherwise count keeps its -1.
            if (error.fHasCount)
                p.count = error.cb;
            return p;
        }
        p.entries.push_back(std::string(spec.szDll) + "|" + spec.szSymbol + "|" + typeName(spec.enmType));
    }
    ADD_FAILURE() << "the parser does not advance";
    return p;
}

// These are the unexpanded formats, with %s still in them, and must match the parser's strings
// letter for letter.
const std::string kBadDll = "missformed dll specification; '%s'\n";
const std::string kBadExport = "missformed export specification; '%s'\n";
const std::string kQuotes = "mismatching quotes '%s'\n";

}  // namespace

TEST(HookSpecParser, WellFormedValues)
{
    // Semicolons, blanks and tabs all separate entries, and runs of them count as one:
    // "a@b;c@d!pathrewrite \t e@f" gives three. Quotes let a DLL name hold blanks, @ and !. A
    // missing type means generic, while an unknown one such as "gener" becomes other rather than
    // an error. The last two cases hold the longest names accepted, 259 characters.
    struct Case {
        std::string value;
        std::vector<std::string> entries;
    } cases[] = {
        {"", {}},
        {";;  ", {}},
        {" \t;", {}},
        {"MYHOOK@init", {"MYHOOK|init|generic"}},
        {"MYHOOK@init!pathrewrite", {"MYHOOK|init|pathrewrite"}},
        {"MYHOOK@init!generic", {"MYHOOK|init|generic"}},
        {"MYHOOK@init!other", {"MYHOOK|init|other"}},
        {"MYHOOK@init!pathrewriteX", {"MYHOOK|init|pathrewrite"}},  // compared on its first 11 characters
        {"MYHOOK@init!gener", {"MYHOOK|init|other"}},
        {"a@b;c@d!pathrewrite \t e@f", {"a|b|generic", "c|d|pathrewrite", "e|f|generic"}},
        {"\"C:/My Hooks/h.dll\"@init", {"C:/My Hooks/h.dll|init|generic"}},
        {"'we@ird!name'@x!pathrewrite;", {"we@ird!name|x|pathrewrite"}},
        {"C:/hooks/h.dll@init;;", {"C:/hooks/h.dll|init|generic"}},
        {"h@" + std::string(259, 's'), {"h|" + std::string(259, 's') + "|generic"}},
        {std::string(259, 'd') + "@s", {std::string(259, 'd') + "|s|generic"}},
    };
    for (const Case &c : cases) {
        Parsed p = parseAll(c.value);
        EXPECT_EQ(p.error, "") << "'" << c.value << "' rest '" << p.rest << "'";
        EXPECT_EQ(p.entries, c.entries) << "'" << c.value << "'";
    }
}

TEST(HookSpecParser, MalformedValuesStopWithTheRestOfTheValue)
{
    // rest runs from the start of the failing entry to the end of the value, so "good@init DLL@"
    // stops with "DLL@" and "a@b! c@d" with all of it. A name of 260 characters is one too many;
    // count is the length of that name alone, 260 of the 262 characters in the value.
    struct Case {
        std::string value;
        std::vector<std::string> before;    // entries taken before the stop
        std::string error;
        std::string rest;
        int count;
    } cases[] = {
        {"DLL@", {}, kBadExport, "DLL@", -1},
        {"good@init DLL@", {"good|init|generic"}, kBadExport, "DLL@", -1},
        {"DLL", {}, kBadDll, "DLL", -1},
        {"DLL init", {}, kBadDll, "DLL init", -1},
        {"DLL!x@y", {}, kBadDll, "DLL!x@y", -1},
        {"@init", {}, kBadDll, "@init", -1},
        {"\"unclosed@init", {}, kQuotes, "\"unclosed@init", -1},
        {"'x'init", {}, kBadDll, "'x'init", -1},
        {"'x'", {}, kBadDll, "'x'", -1},
        {"a@b@c", {}, kBadExport, "a@b@c", -1},
        {"a@b'c", {}, kBadExport, "a@b'c", -1},
        {"a@b!", {}, kBadExport, "a@b!", -1},
        {"a@b! c@d", {}, kBadExport, "a@b! c@d", -1},
        {"a@b!generic@x", {}, kBadExport, "a@b!generic@x", -1},
        {"a@b!generic!x", {}, kBadExport, "a@b!generic!x", -1},
        {std::string(260, 'd') + "@s", {}, "dll name is too long! %d bytes ; '%s'\n", std::string(260, 'd') + "@s", 260},
        {"h@" + std::string(300, 's'), {}, "symbol name is too long! %d bytes ; '%s'\n", "h@" + std::string(300, 's'),
         300},
    };
    for (const Case &c : cases) {
        Parsed p = parseAll(c.value);
        EXPECT_EQ(p.entries, c.before) << "'" << c.value << "'";
        EXPECT_EQ(p.error, c.error) << "'" << c.value << "'";
        EXPECT_EQ(p.rest, c.rest) << "'" << c.value << "'";
        EXPECT_EQ(p.count, c.count) << "'" << c.value << "'";
    }
}
