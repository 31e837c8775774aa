// Temporary program entry: calls main and ends the process with its result.
// It stands until the runtime's full start-up object (FPU control word,
// fork registration, __init_app, _CRT_init, main, exit) replaces it.
#include <os2/process.h>

extern "C" int main(int argc, char **argv, char **envp);

extern "C" __attribute__((noreturn, used)) void __startup_main(void)
{
    DosExit(EXIT_PROCESS, static_cast<ULONG>(main(0, nullptr, nullptr)));
}

// The host loader enters here with the stack as the kernel left it; align it
// for the C code and go on.
asm(".text\n"
    ".globl _start\n"
    ".type _start, @function\n"
    "_start:\n"
    "    xorl %ebp, %ebp\n"
    "    andl $-16, %esp\n"
    "    call __startup_main\n"
    "    hlt\n");
