/* The library's imports of the Unicode API: every entry of LIBUNI and
   UCONV, bound by ordinal on its first call.

   Each entry is a function of its own name, hidden in the library, that
   jumps through its function cell. The cell starts at the entry's
   resolution stub, which pushes the ordinal, the cell's address, the
   module name and the module-handle cell and jumps to the lazy-import
   resolver; the resolver loads the module (DosLoadModule) on the first
   call of any of its entries, looks the entry up by ordinal
   (DosQueryProcAddr), stores it in the cell and continues into it with
   the caller's return address and arguments in place. Every later call
   is the jump through the cell.

   The Unicode API follows the system calling convention: the arguments
   lie on the stack and EAX, ECX and EDX are not preserved, so the entries
   and the stubs reach their cells through ECX. The cells are data of the
   library; a forked child inherits them bound, and the platform's modules
   lie at the same addresses there. */
#include <os2/ordinals.h>

/* ECX = the library's global offset table, without touching any other
   register; symbols of the library lie at fixed distances from it. */
#define GOT_TO_ECX                                                      \
        call    lazyUniPc;                                              \
        addl    $_GLOBAL_OFFSET_TABLE_, %ecx

/* Pushes the address of a symbol of the library, ECX holding the global
   offset table. */
#define PUSH_ADDRESS(symbol)                                            \
        pushl   %ecx;                                                   \
        addl    $symbol@GOTOFF, (%esp)

#define LAZY_UNICODE_IMPORT(module, ordinal, name, bits)                \
        .text;                                                          \
        .p2align 4;                                                     \
        .globl  name;                                                   \
        .hidden name;                                                   \
        .type   name, @function;                                        \
name:                                                                   \
        GOT_TO_ECX;                                                     \
        jmp     *lazyUniCell_##name@GOTOFF(%ecx);                       \
        .size   name, . - name;                                         \
        .type   lazyUniStub_##name, @function;                          \
lazyUniStub_##name:                                                     \
        pushl   $ordinal;                                               \
        GOT_TO_ECX;                                                     \
        PUSH_ADDRESS(lazyUniCell_##name);                               \
        PUSH_ADDRESS(lazyUniName_##module);                             \
        PUSH_ADDRESS(lazyUniModule_##module);                           \
        jmp     __lazyimp_resolver;                                     \
        .size   lazyUniStub_##name, . - lazyUniStub_##name;             \
        .data;                                                          \
        .p2align 2;                                                     \
        .type   lazyUniCell_##name, @object;                            \
lazyUniCell_##name:                                                     \
        .long   lazyUniStub_##name;                                     \
        .size   lazyUniCell_##name, 4;

/* ECX = the return address, the address of the instruction after the
   call. */
        .text
        .p2align 4
        .type   lazyUniPc, @function
lazyUniPc:
        movl    (%esp), %ecx
        ret
        .size   lazyUniPc, . - lazyUniPc

/* The module names and the module-handle cells (0 until the module is
   loaded). */
        .section .rodata
lazyUniName_LIBUNI:
        .asciz  "LIBUNI"
lazyUniName_UCONV:
        .asciz  "UCONV"

        .data
        .p2align 2
        .type   lazyUniModule_LIBUNI, @object
lazyUniModule_LIBUNI:
        .long   0
        .size   lazyUniModule_LIBUNI, 4
        .type   lazyUniModule_UCONV, @object
lazyUniModule_UCONV:
        .long   0
        .size   lazyUniModule_UCONV, 4

OS2_LIBUNI_ORDINALS(LAZY_UNICODE_IMPORT)
OS2_UCONV_ORDINALS(LAZY_UNICODE_IMPORT)

        .section .note.GNU-stack,"",@progbits
