# Building for the runtime: the library's own flags, add_runtime_program and
# add_runtime_library. The project's tree and the installed CMake package
# (corvx0Config.cmake) both include this file; before they do, they give
#   OS2_RUNTIME_INCLUDE_DIR   the runtime's public headers
#   OS2_PLATFORM_INCLUDE_DIR  the headers of the OS/2 API
#   OS2_RUNTIME_LINK_SCRIPT   the link-time sets (corvx0_sets.ld)
#   OS2_PROGRAM_LINK_SCRIPT   the sections of programs (program_sections.ld)
#   OS2_DLL_DIR               the folder of corvx0.dll and the platform's modules
# and the targets corvx0::corvx0, corvx0::os2platform, corvx0::startup (the
# start-up object) and corvx0::mkexe.

if(CMAKE_CXX_COMPILER)
  set(OS2_HOST_COMPILER ${CMAKE_CXX_COMPILER})
else()
  set(OS2_HOST_COMPILER ${CMAKE_C_COMPILER})
endif()
execute_process(COMMAND ${OS2_HOST_COMPILER} -m32 -print-file-name=include
                OUTPUT_VARIABLE OS2_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${OS2_HOST_COMPILER} -m32 -print-libgcc-file-name
                OUTPUT_VARIABLE OS2_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)

# The machine: i386 with x87 arithmetic, whatever the project's own compiler
# targets by default.
set(OS2_TARGET_OPTIONS -m32 -march=i686 -msse2 -mfpmath=387)
# Flags of everything compiled against the runtime's headers: freestanding,
# 16-bit wchar_t, no exceptions or C++ library. The compiler's own
# freestanding headers come after the runtime's.
set(OS2_RUNTIME_COMMON_OPTIONS
  -ffreestanding -nostdinc -fshort-wchar
  -fno-exceptions -fno-stack-protector -fno-asynchronous-unwind-tables)
# Flags that only C++ knows, given to C++ sources alone.
set(OS2_RUNTIME_CXX_OPTIONS -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit)

set(OS2_RUNTIME_COMPILE_OPTIONS ${OS2_TARGET_OPTIONS} ${OS2_RUNTIME_COMMON_OPTIONS}
  -isystem ${OS2_GCC_INCLUDE})
foreach(flag IN LISTS OS2_RUNTIME_CXX_OPTIONS)
  list(APPEND OS2_RUNTIME_COMPILE_OPTIONS $<$<COMPILE_LANGUAGE:CXX>:${flag}>)
endforeach()

# Programs and modules link with the compiler that links C++ when the
# project has it.
function(_os2_runtime_linker_language target)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(CXX IN_LIST languages)
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  else()
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  endif()
endfunction()

# Programs are linked at fixed addresses but compiled position-independent,
# so that they reach the data of the modules (the absolute selector exports
# among them) through the GOT rather than through copies.
#
# Compiles sources against the runtime's headers and links them into a
# program of the platform: the start-up object, corvx0.dll and libgcc, no
# host C library or start files, then wrapped into the executable format.
#   add_runtime_program(name [OS2API] [PLAIN] [OUTPUT_DIRECTORY dir] SOURCES...)
# OS2API: the program also calls the OS/2 API directly and links the
# platform's modules. PLAIN: no library-aware signature in the header.
function(add_runtime_program name)
  cmake_parse_arguments(ARG "OS2API;PLAIN" "OUTPUT_DIRECTORY" "" ${ARGN})
  set(elf ${name}.elf)
  add_executable(${elf} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${elf} PRIVATE ${OS2_RUNTIME_COMPILE_OPTIONS} -fPIE)
  target_include_directories(${elf} PRIVATE ${OS2_RUNTIME_INCLUDE_DIR})
  if(ARG_OS2API)
    target_include_directories(${elf} PRIVATE ${OS2_PLATFORM_INCLUDE_DIR})
  endif()
  # The start-up object's data head and the program's link-time sets.
  target_link_options(${elf} PRIVATE ${OS2_TARGET_OPTIONS} -nostdlib -no-pie
    -Wl,-dynamic-linker,/lib/ld-linux.so.2 -Wl,-rpath-link,${OS2_DLL_DIR} -Wl,-z,noexecstack
    -Wl,-T,${OS2_RUNTIME_LINK_SCRIPT} -Wl,-T,${OS2_PROGRAM_LINK_SCRIPT})
  set_property(TARGET ${elf} APPEND PROPERTY LINK_DEPENDS ${OS2_RUNTIME_LINK_SCRIPT} ${OS2_PROGRAM_LINK_SCRIPT})
  # The start-up object hands the loader's finaliser to the platform.
  target_link_libraries(${elf} PRIVATE corvx0::startup corvx0::corvx0 corvx0::os2platform)
  target_link_libraries(${elf} PRIVATE ${OS2_LIBGCC})
  _os2_runtime_linker_language(${elf})
  set(outdir ${CMAKE_CURRENT_BINARY_DIR})
  if(ARG_OUTPUT_DIRECTORY)
    set(outdir ${ARG_OUTPUT_DIRECTORY})
  endif()
  set(exe ${outdir}/${name}.exe)
  set(plain "")
  if(ARG_PLAIN)
    set(plain --plain)
  endif()
  add_custom_command(OUTPUT ${exe}
    COMMAND $<TARGET_FILE:corvx0::mkexe> ${plain} $<TARGET_FILE:${elf}> ${exe}
    DEPENDS ${elf} corvx0::mkexe
    COMMENT "Wrapping ${name}.exe")
  add_custom_target(${name} ALL DEPENDS ${exe})
  set_target_properties(${name} PROPERTIES EXE_PATH ${exe})
endfunction()

# Compiles sources against the runtime's headers into a library module of
# the runtime: an ELF shared object named as OS/2 names its libraries
# (name.dll), linked without the host C library, like add_runtime_program's
# programs.
#   add_runtime_library(target [OS2API] [OUTPUT_NAME name] [OUTPUT_DIRECTORY dir] SOURCES...)
# OS2API: the module calls the OS/2 API directly and links the platform.
# OUTPUT_NAME: the module's name without ".dll" (the target's by default).
function(add_runtime_library target)
  cmake_parse_arguments(ARG "OS2API" "OUTPUT_NAME;OUTPUT_DIRECTORY" "" ${ARGN})
  add_library(${target} SHARED ${ARG_UNPARSED_ARGUMENTS})
  set(out ${target})
  if(ARG_OUTPUT_NAME)
    set(out ${ARG_OUTPUT_NAME})
  endif()
  set(outdir ${CMAKE_CURRENT_BINARY_DIR})
  if(ARG_OUTPUT_DIRECTORY)
    set(outdir ${ARG_OUTPUT_DIRECTORY})
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${out}
    LIBRARY_OUTPUT_DIRECTORY ${outdir}
    POSITION_INDEPENDENT_CODE ON)
  _os2_runtime_linker_language(${target})
  target_compile_options(${target} PRIVATE ${OS2_RUNTIME_COMPILE_OPTIONS})
  target_include_directories(${target} PRIVATE ${OS2_RUNTIME_INCLUDE_DIR})
  if(ARG_OS2API)
    target_include_directories(${target} PRIVATE ${OS2_PLATFORM_INCLUDE_DIR})
    target_link_libraries(${target} PRIVATE corvx0::os2platform)
  endif()
  target_link_options(${target} PRIVATE ${OS2_TARGET_OPTIONS}
    -nostdlib -Wl,-soname,${out}.dll -Wl,-z,defs -Wl,-z,noexecstack)
  target_link_libraries(${target} PRIVATE ${OS2_LIBGCC})
endfunction()
