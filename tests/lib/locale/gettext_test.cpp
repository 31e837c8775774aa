// The gettext family over catalogs this driver writes under a Unix root of
// the test's own (usr/locale), good and damaged ones; each group of checks
// of the program runs in a process of its own.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "expect_group.h"
#include "mo_writer.h"

namespace {

// Stored as the translation of the empty msgid, where a catalog keeps its character set and plural
// rule.
const char kHeaderUtf8[] = "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=2; plural=(n != 1);\n";
const char kHeaderLatin1[] =
    "Content-Type: text/plain; charset=ISO-8859-1\nPlural-Forms: nplurals=2; plural=n != 1;\n";

// Must be set before put() or writeCatalogs() runs; the programs get the same path, with the drive
// in front, as UNIXROOT.
std::string gRoot;

void makeDirs(const std::string &path)
{
    // The loop includes path.size(), so the last component becomes a folder too. Folders that
    // exist make mkdir fail, which is ignored.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
}

// Writes a catalog of the domain for the language under the root's tree.
void put(const std::string &tree, const std::string &language, const std::string &domain, const std::string &bytes)
{
    const std::string dir = gRoot + "/" + tree + "/" + language + "/LC_MESSAGES";
    makeDirs(dir);
    mo::writeFile(dir + "/" + domain + ".mo", bytes);
}

// Returned unbuilt and in this order, with the header at 0 and "Hello" at 1. build() sorts by
// msgid, which puts the plural entry at 1, so change messages by index only before building.
mo::Catalog german()
{
    mo::Catalog c;
    c.messages = {{"", kHeaderUtf8},
                  {"Hello", "Hallo"},
                  {"Only German", "Nur Deutsch"},
                  {std::string("%d file\0%d files", 16), std::string("%d Datei\0%d Dateien", 19)}};
    return c;
}

mo::SysdepString sysdep(std::vector<std::string> pieces, std::vector<std::string> segments)
{
    return mo::SysdepString{std::move(pieces), std::move(segments)};
}

void writeCatalogs()
{
    put("usr/locale", "de", "hello", german().build());
    mo::Catalog french;
    french.messages = {{"", kHeaderUtf8}, {"Hello", "Bonjour"}};
    put("usr/locale", "fr", "hello", french.build());
    mo::Catalog forms;
    // The rule swaps the forms and can pass their number: n = 1 gives index 1, "%d Eier", n = 2
    // gives index 0, "%d Ei", and n = 5 gives index 2, for which the translation holds no text.
    forms.messages = {{"", "Plural-Forms: nplurals=3; plural=n==1 ? 1 : n==2 ? 0 : 2;\n"},
                      {std::string("%d egg\0%d eggs", 14), std::string("%d Ei\0%d Eier", 13)}};
    put("usr/locale", "de", "forms", forms.build());
    mo::Catalog other;
    other.messages = {{"Hello", "Servus"}};
    put("other", "de", "hello", other.build());
    mo::Catalog relative;
    relative.messages = {{"Hello", "Hallo (relative)"}, {"Other", "Anderes"}};
    // Cuts "/root" off again, giving the current folder. The two trees below have the same msgids
    // with different texts, so the answer shows which folder was used.
    const std::string cwd = gRoot.substr(0, gRoot.rfind('/'));
    makeDirs(cwd + "/catalogs/de/LC_MESSAGES");
    mo::writeFile(cwd + "/catalogs/de/LC_MESSAGES/hello.mo", relative.build());
    relative.messages = {{"Hello", "Hallo (sub)"}, {"Other", "Anderes (sub)"}};
    makeDirs(cwd + "/sub/catalogs/de/LC_MESSAGES");
    mo::writeFile(cwd + "/sub/catalogs/de/LC_MESSAGES/hello.mo", relative.build());

    // Other byte order; no hash table; revision 1; revision 2.
    mo::Catalog swapped = german();
    swapped.messages[1].second = "Hallo (big-endian)";
    swapped.bigEndian = true;
    put("usr/locale", "de", "swapped", swapped.build());
    mo::Catalog noHash;
    // Leaves the slot count 0, so a lookup has only the sorted table to go by. Two digits in each
    // name, as in m07, make the sorted order the numeric one.
    noHash.hash = false;
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::string(1, char('0' + i / 10)) + char('0' + i % 10);
        noHash.messages.push_back({"m" + n, "N" + n});
    }
    put("usr/locale", "de", "nohash", noHash.build());
    mo::Catalog rev1 = german();
    // The high half is the major revision; build() writes the header fields of the
    // system-dependent strings only when it is 1.
    rev1.revision = 1 << 16;
    // The file stores only the segment names, not their expansions. A msgid and its translation
    // may name different ones, and PRIdBIG is not a macro of inttypes.h.
    rev1.sysdep = {
        {sysdep({"%", " files"}, {"PRId64"}), sysdep({"%", " Dateien"}, {"PRIdLEAST64"})},
        {sysdep({"at %", ""}, {"PRIxPTR"}), sysdep({"bei %", ""}, {"PRIxPTR"})},
        {sysdep({"%", " of %", ""}, {"PRIuFAST32", "PRIuMAX"}), sysdep({"%", " von %", ""}, {"PRIu16", "PRIuMAX"})},
        {sysdep({"%", " things"}, {"PRIdBIG"}), sysdep({"%", " Dinge"}, {"PRId32"})},
    };
    put("usr/locale", "de", "sysdep", rev1.build());
    rev1.hash = false;
    put("usr/locale", "de", "sysdep-nohash", rev1.build());
    mo::Catalog rev2 = german();
    // build() writes the same bytes as for the "hello" catalog except for the revision word.
    rev2.revision = 2 << 16;
    put("usr/locale", "de", "rev2", rev2.build());
    mo::Catalog norm;
    norm.messages = {{"Hello", "Hallo (normalised)"}};
    // The folder name has the code set in lower case and without hyphens.
    put("usr/locale", "de_DE.iso88591", "norm", norm.build());
    makeDirs(gRoot + "/usr/locale");
    // Besides a comment and an empty line there is an indented entry parted by a tab, and one
    // whose 400 blanks make the line very long.
    mo::writeFile(gRoot + "/usr/locale/locale.alias",
                  "# aliases\n\n  german\tde_DE.ISO-8859-1\ntoolong" + std::string(400, ' ') + "de\n");

    // Conversions from ISO 8859-1.
    mo::Catalog latin1;
    // Characters above 0x7F take one byte here and two in UTF-8, so "Long" grows from 5000 to
    // 10000 bytes when converted to it.
    latin1.messages = {{"", kHeaderLatin1},
                       {"Greeting", "Gr\xfc\xdf Gott"},
                       {"Long", std::string(5000, '\xe4')},
                       {std::string("%d day\0%d days", 14), std::string("%d Tag\0%d T\xe4ge", 14)}};
    const std::string latin1Bytes = latin1.build();
    put("usr/locale", "de", "latin1", latin1Bytes);
    put("usr/locale", "de", "latin1b", latin1Bytes);
}

void writeCorruptCatalogs()
{
    mo::Catalog good = german();
    // Building also fills in the table offsets of good, which the damage below relies on. Each
    // damaged catalog starts from a fresh copy of these bytes.
    const std::string file = good.build();
    auto damaged = [&](const char *domain, size_t off, uint32_t v) {
        std::string f = file;
        mo::patch(f, off, v);
        put("usr/locale", "de", domain, f);
    };
    damaged("bad-magic", 0, 0x950412DF);
    // Offset 12 locates the msgid table; 8 bytes before the end there is room for one of its four
    // entries.
    damaged("table-past-end", 12, uint32_t(file.size() - 8));
    // At 8 bytes an entry this count makes 0x100000008, which is just 8 in 32 bits.
    damaged("table-wraps", 8, 0x20000001);
    // Entry 1 after sorting is the plural translation, so its 19 bytes start 2 bytes before the
    // end.
    damaged("string-past-end", good.transTable + 8 + 4, uint32_t(file.size() - 2));
    // Slots hold the message index plus one, so 9 stands for index 8 in a catalog of four.
    damaged("slot-past-strings", good.hashTable, 9);
    // Four messages get 7 slots, 28 bytes, of which only 4 fit before the end.
    damaged("hash-past-end", 24, uint32_t(file.size() - 4));
    {
        std::string f = file;
        f[f.size() - 1] = 'x';  // the last string loses its NUL
        put("usr/locale", "de", "no-nul", f);
    }
    put("usr/locale", "de", "empty", "");
    // The prefixes run from the empty file, cut0, to cut39, which lacks the last fortieth.
    for (unsigned i = 0; i < 40; ++i)
        put("usr/locale", "de", "cut" + std::to_string(i), file.substr(0, file.size() * i / 40));
    // Revision 1 with a bad record, a segment index past the table, and a
    // segment table past the end.
    mo::Catalog rev1 = german();
    rev1.revision = 1 << 16;
    rev1.sysdep = {{sysdep({"%", " files"}, {"PRId64"}), sysdep({"%", " Dateien"}, {"PRId64"})}};
    const std::string rev1File = rev1.build();
    auto damagedRev1 = [&](const char *domain, size_t off, uint32_t v) {
        std::string f = rev1File;
        mo::patch(f, off, v);
        put("usr/locale", "de", domain, f);
    };
    // Offset 40 locates the table of system-dependent msgids; its single 4-byte entry would end 2
    // bytes past the file.
    damagedRev1("sysdep-past-end", 40, uint32_t(rev1File.size() - 2));
    damagedRev1("segment-past-end", 32, uint32_t(rev1File.size()));
    {
        // The first record's first pair names segment 7 of a table of one.
        std::string f = rev1File;
        // The inner word is the table's offset and the outer one its first entry, the record. A
        // record is a text offset followed by pairs of length and segment, so the first segment is
        // at 8.
        const uint32_t offRecord = mo::word(f, mo::word(f, 40));
        mo::patch(f, offRecord + 8, 7);
        put("usr/locale", "de", "sysdep-segment", f);
    }
    // A hash table whose every slot is taken.
    mo::Catalog full;
    full.messages = {{"Hello", "Hallo"}, {"a", "A"}, {"b", "B"}};
    // Without this build() would choose 5 slots. With 3 for three messages, a search for a missing
    // msgid meets no empty slot to stop at.
    full.hashSlots = 3;
    put("usr/locale", "de", "full-hash", full.build());
    mo::Catalog divide = german();
    // Done before build(), while the header is still known to be at index 0; it replaces the whole
    // header, character set included.
    divide.messages[0].second = "Plural-Forms: nplurals=2; plural=n/0;\n";
    put("usr/locale", "de", "divide-by-zero", divide.build());
    mo::Catalog deep = german();
    // Ten thousand nested parentheses would take a recursive parser equally deep.
    deep.messages[0].second = "Plural-Forms: nplurals=2; plural=" + std::string(10000, '(') + "n" +
                              std::string(10000, ')') + ";\n";
    put("usr/locale", "de", "deep-rule", deep.build());
}

// Writes all catalogs anew for each group, so no group depends on another having run. env is a
// copy, to which UNIXROOT is added.
void expectGettextGroup(const char *word, std::vector<std::string> env)
{
    char sz[PATH_MAX];
    ASSERT_NE(getcwd(sz, sizeof sz), nullptr);
    gRoot = std::string(sz) + "/root";
    writeCatalogs();
    writeCorruptCatalogs();
    env.push_back("UNIXROOT=C:" + gRoot);
    expectGroup("locale_gettext", word, env);
}

}  // namespace

TEST(Gettext, GermanCatalogDomainsAndBindings) { expectGettextGroup("basic", {"LANG=de_DE"}); }
TEST(Gettext, LanguageListAndLocaleChanges) { expectGettextGroup("languages", {"LANG=C", "LANGUAGE=de"}); }
// Only UNIXROOT is passed here, with no language setting.
TEST(Gettext, ByteOrdersTablesRevisionsAndLocaleNames) { expectGettextGroup("files", {}); }
TEST(Gettext, OutputCodeSetsAndThePool) { expectGettextGroup("convert", {"LANG=de_DE"}); }
TEST(Gettext, DamagedCatalogsGiveTheMessage) { expectGettextGroup("corrupt", {"LANG=de_DE"}); }
TEST(Gettext, RelativeDirectoryOfTheCurrentOne) { expectGettextGroup("relative", {"LANG=de_DE"}); }
TEST(Gettext, ThreadsTranslateWhileDomainsAreRebound) { expectGettextGroup("threads", {"LANG=de_DE"}); }
TEST(Gettext, ChildForkedWhileThreadsTranslateFindsTheTablesWhole) { expectGettextGroup("fork", {"LANG=de_DE"}); }

// The example program with its own catalog greets in German under LANG and
// not under the C locale, whatever LANGUAGE says (its standard output is in
// text mode).
TEST(Gettext, AProgramGreetsInTheLanguageOfItsCatalog)
{
    char sz[PATH_MAX];
    ASSERT_NE(getcwd(sz, sizeof sz), nullptr);
    gRoot = std::string(sz) + "/root";
    mo::Catalog greeting;
    greeting.messages = {{"", kHeaderUtf8}, {"Hello", "Hallo"}};
    // Only a German catalog of this domain is written.
    put("usr/locale", "de", "greeting", greeting.build());
    const std::string root = "UNIXROOT=C:" + gRoot;
    EXPECT_EQ(diag::runClean(GREETING_PROGRAM, "", {root, "LANG=de_DE"}).out, "Hallo\r\n");
    EXPECT_EQ(diag::runClean(GREETING_PROGRAM, "", {root, "LANG=C", "LANGUAGE=de"}).out, "Hello\r\n");
    // LANGUAGE goes before LANG and is tried in order: there is no Italian catalog, so the German
    // one answers.
    EXPECT_EQ(diag::runClean(GREETING_PROGRAM, "", {root, "LANG=fr_FR", "LANGUAGE=it:de"}).out, "Hallo\r\n");
}
