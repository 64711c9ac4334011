# The rule on the subsystems' declarations, apart so that the tests can run it as a script:
# a subsystem may use only subsystems declared before it. Declaration order is then the order
# in which the subsystems build on each other, and a cycle cannot be written down.
#
#   tolvar_check_uses(<name> "<declared before>" "<uses>")
function(tolvar_check_uses name declared uses)
  foreach(_used IN LISTS uses)
    if(_used STREQUAL name)
      message(FATAL_ERROR "Subsystem ${name} names itself in USES")
    endif()
    list(FIND declared "${_used}" _at)
    if(_at EQUAL -1)
      message(FATAL_ERROR "Subsystem ${name} uses ${_used}, which is not declared before it: a subsystem "
                          "may use only those it builds on, declared earlier (declared so far: ${declared})")
    endif()
  endforeach()
endfunction()
