/* A C program of the runtime that uses the byte string and memory
   routines through <string.h> and <strings.h>, by their plain names bound
   to the library's exports. A struct copy and a variable-length copy show
   that the compiler's own calls find the library too. Ends with 0, or with
   the number of the first check that failed. */
#include <string.h>
#include <strings.h>

struct record {
    char text[300];
    int n;
};

static struct record copyOf(const struct record *r)
{
    return *r;
}

int main(void)
{
    char buffer[64];
    struct record a, b;
    char *position = NULL;
    char *rest;
    int check = 0;

    ++check;
    if (strlen("abc") != 3 || strcmp("b", "a") <= 0 || strncmp("abc", "abd", 2) != 0)
        return check;
    ++check;
    if (strcpy(buffer, "ab") != buffer || strcat(buffer, "cd") != buffer || strcmp(buffer, "abcd") != 0)
        return check;
    ++check;
    if (strchr(buffer, 'c') != buffer + 2 || index(buffer, 0) != buffer + 4 || rindex(buffer, 'a') != buffer)
        return check;
    ++check;
    memset(&a, 'x', sizeof a);
    a.text[sizeof a.text - 1] = 0;
    a.n = 42;
    b = copyOf(&a);
    if (memcmp(&a, &b, sizeof a) != 0 || bcmp(&a, &b, sizeof a) != 0 || b.n != 42)
        return check;
    ++check;
    bzero(&b, sizeof b);
    if (b.n != 0 || memchr(&b, 'x', sizeof b) != NULL || ffs(0x10) != 5)
        return check;
    ++check;
    if (strlcpy(buffer, "abcdef", 4) != 6 || strcmp(buffer, "abc") != 0 || strstr("xxabc", "ab") == NULL)
        return check;
    ++check;
    strcpy(buffer, "one two");
    if (strtok_r(buffer, " ", &position) != buffer || strcmp(strtok_r(NULL, " ", &position), "two") != 0 ||
        strtok_r(NULL, " ", &position) != NULL)
        return check;
    ++check;
    strcpy(buffer, "k=v");
    rest = buffer;
    if (strcmp(strsep(&rest, "="), "k") != 0 || strcmp(rest, "v") != 0)
        return check;
    ++check;
    if (__strverscmp("item9", "item10") >= 0 || _memdif("abc", "abd", 3) != 2 || _memcount("aXaXa", 'a', 5) != 3)
        return check;
    ++check;
    strmode(0x41ed, buffer);
    if (strcmp(buffer, "drwxr-xr-x ") != 0)
        return check;
    return 0;
}
