// lazytgt.dll: the target of a lazy import that reports the registers it
// was entered with. lazyRegisters (ordinal 1) stores EAX, ECX and EDX in
// the three words its argument points at and returns 0x600D.
#include <os2/module.h>

asm(R"(
        .text
        .globl  lazyRegisters
        .type   lazyRegisters, @function
lazyRegisters:
        pushl   %esi
        movl    8(%esp), %esi
        movl    %eax, (%esi)
        movl    %ecx, 4(%esi)
        movl    %edx, 8(%esi)
        popl    %esi
        movl    $0x600D, %eax
        ret
        .size   lazyRegisters, .-lazyRegisters
        .section .note.GNU-stack,"",@progbits
)");

extern "C" {

__attribute__((visibility("default"))) extern const OS2ORDINALENTRY __os2_ordinal_table[] = {
    {1, "lazyRegisters"},
    {0, nullptr},
};

}
