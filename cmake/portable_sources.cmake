# The portable core: src/<subsystem>/pure/*.cpp include no Windows header and build with the
# cross compiler (into Tolvar.dll) and with the host's compiler (native/). Their native tests
# live in tests/<subsystem>/pure/.
get_filename_component(_tolvar_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(GLOB TOLVAR_PORTABLE_SOURCES CONFIGURE_DEPENDS "${_tolvar_root}/src/*/pure/*.cpp")
file(GLOB _pure_test_dirs LIST_DIRECTORIES true "${_tolvar_root}/tests/*/pure")
set(TOLVAR_PORTABLE_TEST_SUBSYSTEMS "")
foreach(dir IN LISTS _pure_test_dirs)
  get_filename_component(_parent "${dir}" DIRECTORY)
  get_filename_component(_name "${_parent}" NAME)
  list(APPEND TOLVAR_PORTABLE_TEST_SUBSYSTEMS "${_name}")
endforeach()
list(SORT TOLVAR_PORTABLE_TEST_SUBSYSTEMS)
