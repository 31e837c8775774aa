// catopen, catgets and catclose over catalogs this driver writes in the
// scratch folder, good and damaged ones; each group of checks of the
// program runs in a process of its own.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "cat_writer.h"
#include "expect_group.h"

namespace {

// Set by writeCatalogs() before its first write(); it prefixes the file names and is handed to the
// program as its argument.
std::string gDir;

// Names begin with a slash. Each parent folder is made in turn, and mkdir failing on one that
// exists is ignored.
void write(const std::string &name, const std::string &bytes)
{
    const std::string file = gDir + name;
    for (size_t i = 1; i < file.size(); ++i)
        if (file[i] == '/')
            mkdir(file.substr(0, i).c_str(), 0755);
    // Binary mode keeps newline bytes in the catalog from being translated.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Returned unbuilt, so that a caller can still change fields such as major. build() appends to the
// record offsets without clearing them, so build a catalog once.
cat::Catalog one(const std::string &text)
{
    cat::Catalog c;
    c.sets = {{1, {{1, text}}}};
    return c;
}

void writeCatalogs()
{
    char sz[PATH_MAX];
    ASSERT_NE(getcwd(sz, sizeof sz), nullptr);
    gDir = sz;
    // Each text names its language folder, which shows which catalog a search found.
    for (const char *lang : {"C", "de_DE.UTF-8", "de_DE.IBM-850"})
        write(std::string("/y/") + lang + "/name", one(std::string("y ") + lang).build());
    write("/parts/fr-CA-ISO8859-1-%-%q/name", one("parts").build());
    write("/parts/en--UTF-8-%-%q/name", one("parts en").build());
    write("/relative.cat", one("relative").build());

    cat::Catalog sets;
    // Deleted entries keep their records: the header counts 4 sets while the chain has 5, and set
    // 2 states 3 messages although its second is deleted. Message 2 of set 7 exists with an empty
    // text.
    sets.sets = {{1, {{1, "one"}}, true},
                 {2, {{1, "two one"}, {2, "x", true}, {3, "two three"}}},
                 {5, {{1, "five one"}, {9, "five nine"}}},
                 {7, {{1, "seven"}, {2, ""}}},
                 {9, {{1, "nine one"}}}};
    write("/sets.cat", sets.build());

    cat::Catalog c = one("x");
    std::string &magic = c.build();
    magic[7] = 'x';
    write("/magic.cat", magic);
    cat::Catalog v2 = one("x");
    v2.major = 2;
    write("/version2.cat", v2.build());
    cat::Catalog none = one("x");
    none.build();
    none.put<int32_t>(20, 0);
    write("/nosets.cat", none.bytes);
    cat::Catalog huge = one("x");
    huge.build();
    // At 40 bytes a record this many sets would need more than 32 bits can count.
    huge.put<int32_t>(20, 0x10000000);
    write("/hugesets.cat", huge.bytes);
    cat::Catalog loop;
    loop.sets = {{1, {{1, "a"}}}, {2, {{1, "b"}}}};
    loop.build();
    // The second set points back to the first, and a count of 3 for two records leads a reader
    // that counts sets into the cycle.
    loop.put<int32_t>(20, 3);
    loop.put<int64_t>(loop.setRecords[1] + 4, int64_t(loop.setRecords[0]));
    write("/loop.cat", loop.bytes);
    // The header has 32 bytes; this cut ends just before the set count at offset 20.
    write("/short.cat", one("x").build().substr(0, 20));
    cat::Catalog past;
    past.sets = {{1, {{1, "a"}}}, {2, {{1, "b"}}}};
    past.build();
    past.put<int64_t>(past.setRecords[0] + 4, int64_t(past.bytes.size() + 100));
    write("/chainpastend.cat", past.bytes);

    cat::Catalog bad;
    bad.sets = {{1, {{1, "good"}, {2, "far"}, {4, "negative"}, {3, "no nul"}}},
                {2, {{1, "block"}}},
                {3, {{1, "messages"}}},
                {4, {{1, "count"}}}};
    bad.build();
    const size_t rec1 = bad.setRecords[0];
    int32_t dataLen;
    std::memcpy(&dataLen, &bad.bytes[rec1 + 28], 4);
    // The texts of set 1 take 5 + 4 + 9 + 7 = 25 bytes, so "far" is moved to offset 30. The
    // indexes follow the order of the list, not the ids: index 2 is message 4.
    bad.put<int64_t>(bad.messageRecords[0][1] + 4, dataLen + 5);
    bad.put<int64_t>(bad.messageRecords[0][2] + 4, -1);
    bad.put<int32_t>(rec1 + 28, dataLen - 1);  // "no nul" loses its NUL
    // Set 2 claims a text block as long as the file, which passes the end from any offset above 0.
    bad.put<int32_t>(bad.setRecords[1] + 28, int32_t(bad.bytes.size()));
    // The one 16-byte message record of set 3 now starts 8 bytes before the end.
    bad.put<int64_t>(bad.setRecords[2] + 12, int64_t(bad.bytes.size() - 8));
    // Times 16 bytes a record this is 0x100000000, which is 0 in 32 bits.
    bad.put<int32_t>(bad.setRecords[3] + 32, 0x10000000);
    write("/badoffsets.cat", bad.bytes);
}

void expectCatGroup(const char *word, const std::string &err = "")
{
    writeCatalogs();
    diag::ChildRun r = diag::run("locale_catgets", std::string(word) + " " + gDir, {});
    EXPECT_EQ(r.result.codeTerminate, ULONG(TC_EXIT)) << r.err;
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
}

}  // namespace

TEST(Catgets, SearchListLanguagePartsAndErrors) { expectCatGroup("open"); }
TEST(Catgets, SetsMessagesDeletedOnesAndDefaults) { expectCatGroup("gets"); }
// The reports go to standard error, which is in text mode.
TEST(Catgets, DamagedCatalogsAreRefusedOrGiveTheDefault)
{
    char sz[PATH_MAX];
    ASSERT_NE(getcwd(sz, sizeof sz), nullptr);
    // Worked out here because the expected text is built before expectCatGroup() runs and sets
    // gDir.
    const std::string dir = sz;
    const std::string corrupt = "Message Catalog System: corrupt file.";
    expectCatGroup("corrupt", corrupt + "Message Catalog System: " + dir + "/version2.cat is version 2, we need 1.\r\n" +
                                  "Message Catalog System: " + dir + "/nosets.cat has 0 sets!\r\n" + corrupt + corrupt +
                                  corrupt + corrupt);
}
TEST(Catgets, SearchListIgnoredWithAnotherEffectiveUser) { expectCatGroup("secure"); }
