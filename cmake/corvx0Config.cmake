# The corvx0 runtime for projects outside its tree:
#   find_package(corvx0)      (with CMAKE_PREFIX_PATH naming the prefix)
# gives add_runtime_program and add_runtime_library, which build programs
# and library modules of the runtime as they do in the runtime's own tree.
# The project's compilers are the host's gcc and g++; the functions add the
# i386 flags themselves.

get_filename_component(_corvx0_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

set(OS2_RUNTIME_INCLUDE_DIR ${_corvx0_prefix}/include)
set(OS2_PLATFORM_INCLUDE_DIR ${_corvx0_prefix}/include)
set(OS2_DLL_DIR ${_corvx0_prefix}/lib/corvx0)
set(OS2_RUNTIME_LINK_SCRIPT ${OS2_DLL_DIR}/corvx0_sets.ld)
set(OS2_PROGRAM_LINK_SCRIPT ${OS2_DLL_DIR}/program_sections.ld)

if(NOT TARGET corvx0::corvx0)
  add_library(corvx0::corvx0 SHARED IMPORTED)
  set_target_properties(corvx0::corvx0 PROPERTIES
    IMPORTED_LOCATION ${OS2_DLL_DIR}/corvx0.dll IMPORTED_SONAME corvx0.dll)
  add_library(corvx0::os2platform SHARED IMPORTED)
  set_target_properties(corvx0::os2platform PROPERTIES
    IMPORTED_LOCATION ${OS2_DLL_DIR}/libos2platform.so IMPORTED_SONAME libos2platform.so)
  add_library(corvx0::startup OBJECT IMPORTED)
  set_target_properties(corvx0::startup PROPERTIES IMPORTED_OBJECTS ${OS2_DLL_DIR}/crt0.o)
  add_executable(corvx0::mkexe IMPORTED)
  set_target_properties(corvx0::mkexe PROPERTIES IMPORTED_LOCATION ${_corvx0_prefix}/bin/mkexe)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/corvx0Runtime.cmake)
set(corvx0_FOUND TRUE)
