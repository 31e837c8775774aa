# Selector exports. The symbols' values are the selectors themselves:
#   Dos16GlobalInfo -> 0x07FE0000, Dos16LocalInfo -> 0x07FF0000,
#   DosTIB          -> GDT thread-local entry 13, ring 3.
# They stay untyped and sizeless, so that no program copies them.
        .globl  Dos16GlobalInfo
        .set    Dos16GlobalInfo, 0x3FF7
        .globl  Dos16LocalInfo
        .set    Dos16LocalInfo, 0x3FFF
        .globl  DosTIB
        .set    DosTIB, 0x6B
        .section .note.GNU-stack,"",@progbits
