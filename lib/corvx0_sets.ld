/* Added to the linker's own script for corvx0.dll and for every program
   of the runtime (cmake/Runtime.cmake).

   The writable data begins with the module's fork registration record
   (section .libc_data_head: the marker 0x00BA0BAB and the record), and the
   link-time sets follow the ordinary data, each in the set form: the word
   0xFFFFFFFE, the entries in the order of their section names, a zero
   word. */
SECTIONS
{
  .data.libc_head : { KEEP(*(.libc_data_head)) }
}
INSERT BEFORE .data;

SECTIONS
{
  .data.libc_sets : ALIGN(4)
  {
    __crtinit1__ = .;
    LONG(0xFFFFFFFE)
    KEEP(*(SORT_BY_NAME(.libc_set.__crtinit1__.*)))
    LONG(0)
    __crtexit1__ = .;
    LONG(0xFFFFFFFE)
    KEEP(*(SORT_BY_NAME(.libc_set.__crtexit1__.*)))
    LONG(0)
    __fork_parent1__ = .;
    LONG(0xFFFFFFFE)
    KEEP(*(SORT_BY_NAME(.libc_set.__fork_parent1__.*)))
    LONG(0)
    __fork_child1__ = .;
    LONG(0xFFFFFFFE)
    KEEP(*(SORT_BY_NAME(.libc_set.__fork_child1__.*)))
    LONG(0)
    __libc_sysctl_set__ = .;
    LONG(0xFFFFFFFE)
    KEEP(*(SORT_BY_NAME(.libc_set.__libc_sysctl_set__.*)))
    LONG(0)
  }
}
INSERT AFTER .data;
