# What programs of the runtime need, installed under a prefix
# (cmake --install build --prefix P):
#   bin/               os2run, mkexe and the compiler drivers os2-cc, os2-c++
#   lib/corvx0/        corvx0.dll, the platform's module, the start-up object
#                      crt0.o, the link-time sets corvx0_sets.ld and the
#                      sections of programs program_sections.ld
#   include/           the runtime's public headers and those of the OS/2 API
#   lib/cmake/corvx0/  the CMake package: find_package(corvx0)
# os2run finds the modules in lib/corvx0 beside its own folder.

# The start-up object as one relocatable object, for links outside CMake.
set(OS2_CRT0 ${CMAKE_BINARY_DIR}/lib/crt0.o)
add_custom_command(OUTPUT ${OS2_CRT0}
  COMMAND ${CMAKE_CXX_COMPILER} -m32 -nostdlib -r -o ${OS2_CRT0} $<TARGET_OBJECTS:corvx0_startup>
  DEPENDS $<TARGET_OBJECTS:corvx0_startup>
  COMMAND_EXPAND_LISTS
  COMMENT "Linking the start-up object crt0.o")
add_custom_target(corvx0_crt0 ALL DEPENDS ${OS2_CRT0})
add_dependencies(corvx0_crt0 corvx0_startup)

# The compiler drivers: the host's compilers with the runtime's flags.
list(JOIN OS2_TARGET_OPTIONS " " OS2_DRIVER_TARGET_OPTIONS)
list(JOIN OS2_RUNTIME_COMMON_OPTIONS " " OS2_DRIVER_COMMON_OPTIONS)
list(JOIN OS2_RUNTIME_CXX_OPTIONS " " OS2_DRIVER_CXX_OPTIONS)
foreach(driver IN ITEMS os2-cc os2-c++)
  if(driver STREQUAL os2-cc)
    set(OS2_DRIVER_HOST ${CMAKE_C_COMPILER})
    set(OS2_DRIVER_LANGUAGE c)
  else()
    set(OS2_DRIVER_HOST ${CMAKE_CXX_COMPILER})
    set(OS2_DRIVER_LANGUAGE c++)
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/os2-driver.in ${CMAKE_BINARY_DIR}/toolchain/${driver} @ONLY)
endforeach()

install(TARGETS os2run mkexe RUNTIME DESTINATION bin)
install(PROGRAMS ${CMAKE_BINARY_DIR}/toolchain/os2-cc ${CMAKE_BINARY_DIR}/toolchain/os2-c++
        DESTINATION bin)
install(TARGETS corvx0 os2platform LIBRARY DESTINATION ${OS2_INSTALL_MODULE_DIR})
install(FILES ${OS2_CRT0} ${OS2_RUNTIME_LINK_SCRIPT} ${OS2_PROGRAM_LINK_SCRIPT} DESTINATION ${OS2_INSTALL_MODULE_DIR})
install(DIRECTORY ${OS2_RUNTIME_INCLUDE_DIR}/ ${OS2_PLATFORM_INCLUDE_DIR}/ DESTINATION include)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/corvx0Config.cmake DESTINATION lib/cmake/corvx0)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/Runtime.cmake DESTINATION lib/cmake/corvx0
        RENAME corvx0Runtime.cmake)
