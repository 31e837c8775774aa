// __libc_locale_charset in a program of the runtime, under a Unix root
// the driver prepares; the word names the alias list it wrote:
//   none       no charset.alias: the code set itself
//   list       comments, pairs, a word longer than 50 characters
//   star       a "*" row after a row of the code set
//   empty      an empty code set
#include <langinfo.h>
#include <locale.h>
#include <string.h>

#include <os2.h>
#include <PellanLIBC/locale.h>

#include "../../str/programs/checks.h"

namespace {

#define CHECK_STR(got, want) CHECK_IN(strcmp((got), (want)) == 0, (got))

void checkNone()
{
    CHECK_STR(__libc_locale_charset(), "US-ASCII");
    CHECK(setlocale(LC_ALL, "de_DE") != nullptr);
    CHECK_STR(__libc_locale_charset(), nl_langinfo(CODESET));
}

void checkList()
{
    CHECK_STR(__libc_locale_charset(), "ANSI_X3.4-1968");
    CHECK(setlocale(LC_ALL, "de_DE.IBM-850") != nullptr);
    CHECK_STR(__libc_locale_charset(), "CP850");
    CHECK(setlocale(LC_ALL, "de_DE.UTF-8") != nullptr);
    CHECK_STR(__libc_locale_charset(), "UTF-8");
}

void checkStar()
{
    CHECK_STR(__libc_locale_charset(), "ASCII");
    CHECK(setlocale(LC_ALL, "de_DE.UTF-8") != nullptr);
    CHECK_STR(__libc_locale_charset(), "ISO-8859-1");
}

void checkEmpty()
{
    __libc_GLocaleCtype.szCodeSet[0] = '\0';
    CHECK_STR(__libc_locale_charset(), "ASCII");
}

const CheckGroup kGroups[] = {
    {"none", checkNone},
    {"list", checkList},
    {"star", checkStar},
    {"empty", checkEmpty},
};

}  // namespace

int main()
{
    return runGroup(kGroups);
}
