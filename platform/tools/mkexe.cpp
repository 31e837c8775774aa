// mkexe: wraps an i386 ELF program into the executable format of the
// platform ("MZ" header, then the ELF image).
//   mkexe [--plain] input.elf output.exe
// --plain leaves out the signature of programs linked with the runtime's
// start-up object.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "exeformat.h"

int main(int argc, char **argv)
{
    bool libraryAware = true;
    int i = 1;
    if (i < argc && strcmp(argv[i], "--plain") == 0) {
        libraryAware = false;
        ++i;
    }
    if (argc - i != 2) {
        fprintf(stderr, "usage: mkexe [--plain] input.elf output.exe\n");
        return 2;
    }
    FILE *in = fopen(argv[i], "rb");
    if (!in) {
        perror(argv[i]);
        return 1;
    }
    std::vector<unsigned char> image;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), in)) > 0)
        image.insert(image.end(), buf, buf + n);
    fclose(in);
    if (image.size() < 4 || memcmp(image.data(), "\x7F" "ELF", 4) != 0) {
        fprintf(stderr, "mkexe: %s is not an ELF file\n", argv[i]);
        return 1;
    }
    unsigned char header[os2::kExeHeaderSize];
    os2::buildExeHeader(header, image.size(), libraryAware);
    std::string tmp = std::string(argv[i + 1]) + ".tmp";
    FILE *out = fopen(tmp.c_str(), "wb");
    if (!out || fwrite(header, 1, sizeof(header), out) != sizeof(header) ||
        fwrite(image.data(), 1, image.size(), out) != image.size() || fclose(out) != 0) {
        perror(argv[i + 1]);
        return 1;
    }
    chmod(tmp.c_str(), 0755);
    if (rename(tmp.c_str(), argv[i + 1]) != 0) {
        perror(argv[i + 1]);
        return 1;
    }
    return 0;
}
