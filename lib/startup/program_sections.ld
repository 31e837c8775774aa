/* Added to the linker's own script for every program of the runtime
   (cmake/Runtime.cmake), after corvx0_sets.ld.

   The program's destructor list goes to a section of its own, out of the
   loader's view: the program's destructors run as its first exit handler
   (program_constructors.cpp), and the loader's finaliser, which the system
   runs at a normal end of the process, must not run them a second time. */
SECTIONS
{
  .program_fini : ALIGN(4)
  {
    PROVIDE_HIDDEN(__program_fini_start = .);
    KEEP(*(SORT_BY_INIT_PRIORITY(.fini_array.*) SORT_BY_INIT_PRIORITY(.dtors.*)))
    KEEP(*(.fini_array .dtors))
    PROVIDE_HIDDEN(__program_fini_end = .);
  }
}
INSERT BEFORE .init_array;
