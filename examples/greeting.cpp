// Greets in the user's language: the message comes from the program's own
// catalog, "greeting" in the system's catalog directory
// (/@unixroot/usr/locale/<language>/LC_MESSAGES/greeting.mo), chosen by
// LANG, LC_ALL or LC_MESSAGES and the LANGUAGE list.
#include <libintl.h>
#include <locale.h>
#include <string.h>
#include <unistd.h>

int main()
{
    setlocale(LC_ALL, "");
    textdomain("greeting");
    const char *pszGreeting = gettext("Hello");
    write(1, pszGreeting, strlen(pszGreeting));
    write(1, "\n", 1);
    return 0;
}
