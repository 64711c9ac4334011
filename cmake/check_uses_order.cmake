# cmake -DDECLARATIONS=<name>[:<used>,...];... -P ...
# Runs the declaration rule of cmake/layering_rules.cmake over a list of declarations, in order;
# fails as the build's configure step does.
include("${CMAKE_CURRENT_LIST_DIR}/layering_rules.cmake")
set(_declared "")
foreach(_declaration IN LISTS DECLARATIONS)
  string(REPLACE ":" ";" _parts "${_declaration}")
  list(GET _parts 0 _name)
  set(_uses "")
  list(LENGTH _parts _count)
  if(_count GREATER 1)
    list(GET _parts 1 _uses)
    string(REPLACE "," ";" _uses "${_uses}")
  endif()
  tolvar_check_uses("${_name}" "${_declared}" "${_uses}")
  list(APPEND _declared "${_name}")
endforeach()
