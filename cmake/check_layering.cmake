# cmake -DSUBSYSTEM=<name> -DALLOWED=<list> -DKNOWN=<list> -DFILES=<list> -DSTAMP=<file> -P ...
# Fails when a file of SUBSYSTEM includes a header of a known subsystem outside ALLOWED, as
# "tolvar/<subsystem>/..." (public) or "<subsystem>/..." (internal), or an internal header
# ("<subsystem>/..._internal.h") of any subsystem but its own: what one subsystem offers
# another is in its named headers.
set(_violations "")
foreach(_file IN LISTS FILES)
  if(NOT _file)
    continue()
  endif()
  file(STRINGS "${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(_line IN LISTS _includes)
    if(_line MATCHES "include[ \t]*[\"<](tolvar/)?([a-z_]+)/([^\">]*)")
      set(_target "${CMAKE_MATCH_2}")
      set(_rest "${CMAKE_MATCH_3}")
      list(FIND KNOWN "${_target}" _known)
      list(FIND ALLOWED "${_target}" _ok)
      if(_known GREATER -1 AND _ok EQUAL -1)
        string(STRIP "${_line}" _line)
        list(APPEND _violations "  ${_file}: ${_line}")
      elseif(_known GREATER -1 AND NOT _target STREQUAL SUBSYSTEM AND _rest MATCHES "_internal\\.h$")
        string(STRIP "${_line}" _line)
        list(APPEND _violations "  ${_file}: ${_line} (another subsystem's internal header)")
      endif()
    endif()
  endforeach()
endforeach()
if(_violations)
  string(REPLACE ";" "\n" _text "${_violations}")
  message(FATAL_ERROR "The ${SUBSYSTEM} subsystem may use only: ${ALLOWED}, and no other subsystem's "
                      "*_internal.h\n${_text}")
endif()
file(WRITE "${STAMP}" "ok\n")
