# Building for the runtime: the library's own flags and add_runtime_program.

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 -print-file-name=include
                OUTPUT_VARIABLE OS2_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 -print-libgcc-file-name
                OUTPUT_VARIABLE OS2_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)

# Flags of everything compiled against the runtime's headers: freestanding,
# 16-bit wchar_t, x87, no exceptions or C++ library.
set(OS2_RUNTIME_COMPILE_OPTIONS
  -ffreestanding -nostdinc -isystem ${OS2_GCC_INCLUDE}
  -fshort-wchar -mfpmath=387
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector
  -fno-asynchronous-unwind-tables
  $<$<COMPILE_LANGUAGE:CXX>:-fno-use-cxa-atexit>)

# Programs are linked at fixed addresses but compiled position-independent,
# so that they reach the data of the modules (the absolute selector exports
# among them) through the GOT rather than through copies.
#
# Compiles sources against include/ and links them into a program of the
# platform: the start-up object, corvx0.dll and libgcc, no host C library
# or start files, then wrapped into the executable format.
#   add_runtime_program(name [OS2API] [PLAIN] SOURCES...)
# OS2API: the program also calls the OS/2 API directly and links the
# platform's modules. PLAIN: no library-aware signature in the header.
function(add_runtime_program name)
  cmake_parse_arguments(ARG "OS2API;PLAIN" "OUTPUT_DIRECTORY" "" ${ARGN})
  set(elf ${name}.elf)
  add_executable(${elf} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${elf} PRIVATE ${OS2_RUNTIME_COMPILE_OPTIONS} -fPIE)
  target_include_directories(${elf} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  if(ARG_OS2API)
    target_include_directories(${elf} PRIVATE ${CMAKE_SOURCE_DIR}/platform/include)
  endif()
  # The start-up object's data head and the program's link-time sets.
  target_link_options(${elf} PRIVATE -nostdlib -no-pie
    -Wl,-dynamic-linker,/lib/ld-linux.so.2 -Wl,-rpath-link,${OS2_DLL_DIR} -Wl,-z,noexecstack
    -Wl,-T,${CMAKE_SOURCE_DIR}/lib/corvx0_sets.ld)
  set_property(TARGET ${elf} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/lib/corvx0_sets.ld)
  target_link_libraries(${elf} PRIVATE corvx0_startup corvx0)
  if(ARG_OS2API)
    target_link_libraries(${elf} PRIVATE os2platform)
  endif()
  target_link_libraries(${elf} PRIVATE ${OS2_LIBGCC})
  set_target_properties(${elf} PROPERTIES LINKER_LANGUAGE CXX)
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
    COMMAND $<TARGET_FILE:mkexe> ${plain} $<TARGET_FILE:${elf}> ${exe}
    DEPENDS ${elf} mkexe
    COMMENT "Wrapping ${name}.exe")
  add_custom_target(${name} ALL DEPENDS ${exe})
  set_target_properties(${name} PROPERTIES EXE_PATH ${exe})
endfunction()

# Compiles sources against include/ into a library module of the runtime:
# an ELF shared object named as OS/2 names its libraries (name.dll), linked
# without the host C library, like add_runtime_program's programs.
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
    POSITION_INDEPENDENT_CODE ON
    LINKER_LANGUAGE CXX)
  target_compile_options(${target} PRIVATE ${OS2_RUNTIME_COMPILE_OPTIONS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  if(ARG_OS2API)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/include)
    target_link_libraries(${target} PRIVATE os2platform)
  endif()
  target_link_options(${target} PRIVATE -nostdlib -Wl,-soname,${out}.dll -Wl,-z,defs -Wl,-z,noexecstack)
  target_link_libraries(${target} PRIVATE ${OS2_LIBGCC})
endfunction()
