# Throw-away signing PKI for the tests and the sample installation. NEVER for release files.
#
# At build time (target `tolvar_test_pki`, part of ALL) openssl makes ${TOLVAR_TEST_PKI_DIR}
# (= ${CMAKE_BINARY_DIR}/pki): root.{key,pem,der} — the test root CA "Tolvar Test Root CA" —
# and code-signing certificates issued by it, <id>.{key,pem,der}, with subject
# "C=US, O=<organisation>, CN=<organisation>":
#   first       TOLVAR_SIGNER_NAME_1 (cmake/signers.cmake)
#   second      TOLVAR_SIGNER_NAME_2
#   firstcase   TOLVAR_SIGNER_NAME_1 in other letter case (upper case, or lower if it already is)
#   other       TOLVAR_TEST_OTHER_SIGNER ("Tolvar Other Vendor Corp."), a company not accepted
#   selfsigned  TOLVAR_SIGNER_NAME_1, but self-signed (no chain to the test root)
#   expired     TOLVAR_SIGNER_NAME_1, issued by the test root, valid only during 2020
#   underother  TOLVAR_SIGNER_NAME_1, issued by "other" (an end-entity certificate, no CA);
#               underother.pem holds "other" after it
#   serverauth  TOLVAR_SIGNER_NAME_1, extended key usage server authentication only
#   notfirst    O=<other>, CN=Not <TOLVAR_SIGNER_NAME_1> at all
#   firstsuffix organisation and common name "<TOLVAR_SIGNER_NAME_1> Holdings"
#   firstou     O=<other>, OU=<TOLVAR_SIGNER_NAME_1>, CN=<other>
#   firstcn     O=<other>, CN=<TOLVAR_SIGNER_NAME_1>
#   noeku       TOLVAR_SIGNER_NAME_1 without an extended key usage extension
# pki/signers.txt lists "id<TAB>organisation".
#
# The root goes into the LocalMachine "Root" store of the test Wine prefix by
# tests/wine/setup.d/20-test-root.sh, with the program `install_test_root` (<build>/bin).
#
# Signed copies of a program or DLL:
#   tolvar_sign_copy(<name> TARGET <target> | FILE <path>
#                    OUTPUT <path>
#                    [SIGNER <id>] [NESTED <id>] [UNSIGNED] [TAMPERED])
# adds the custom target <name> (part of ALL) that writes OUTPUT from the target's file (or
# FILE), remade whenever the input or the PKI changes:
#   SIGNER <id>        embedded SHA-256 Authenticode signature by certificate <id>
#   NESTED <id>        a second, nested signature by <id> after the first (the first stays first)
#   UNSIGNED           a plain copy (no SIGNER)
#   TAMPERED           signed as above, then one byte covered by the signature changed
# A consumer depends on it with add_dependencies(<test> <name>); relative OUTPUT paths are
# taken from the current binary folder. Example:
#   tolvar_sign_copy(vendor_sdk_signed TARGET SampleVendorSdk SIGNER first
#                    OUTPUT "${CMAKE_BINARY_DIR}/bin/vendor/first/SampleVendorSdk.dll")
#   add_dependencies(vendor_test vendor_sdk_signed)
# Without openssl or osslsigncode (scripts/setup installs both) the targets still exist but
# fail when built, saying what is missing.

set(TOLVAR_TEST_PKI_DIR "${CMAKE_BINARY_DIR}/pki")
set(TOLVAR_TEST_OTHER_SIGNER "Tolvar Other Vendor Corp." CACHE STRING
    "Organisation of the test PKI's certificate for a company that is not accepted")
find_program(TOLVAR_OPENSSL openssl)
find_program(TOLVAR_OSSLSIGNCODE osslsigncode)

set(_tolvar_pki_ids first second firstcase other selfsigned expired underother serverauth notfirst firstsuffix
                     firstou firstcn noeku)
set(_tolvar_pki_outputs "${TOLVAR_TEST_PKI_DIR}/pki.stamp" "${TOLVAR_TEST_PKI_DIR}/signers.txt")
foreach(_id IN ITEMS root ${_tolvar_pki_ids})
  list(APPEND _tolvar_pki_outputs "${TOLVAR_TEST_PKI_DIR}/${_id}.key" "${TOLVAR_TEST_PKI_DIR}/${_id}.pem"
                                  "${TOLVAR_TEST_PKI_DIR}/${_id}.der")
endforeach()

if(TOLVAR_OPENSSL AND TOLVAR_OSSLSIGNCODE)
  set(TOLVAR_TEST_PKI_FOUND ON)
  add_custom_command(OUTPUT ${_tolvar_pki_outputs}
    COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/test_pki_make.sh" "${TOLVAR_OPENSSL}" "${TOLVAR_TEST_PKI_DIR}"
            "${TOLVAR_SIGNER_NAME_1}" "${TOLVAR_SIGNER_NAME_2}" "${TOLVAR_TEST_OTHER_SIGNER}"
    DEPENDS "${PROJECT_SOURCE_DIR}/cmake/test_pki_make.sh"
    COMMENT "Making the test signing PKI in ${TOLVAR_TEST_PKI_DIR}"
    VERBATIM)
  add_custom_target(tolvar_test_pki ALL DEPENDS ${_tolvar_pki_outputs})
else()
  set(TOLVAR_TEST_PKI_FOUND OFF)
  message(STATUS "Test PKI: openssl or osslsigncode not found (scripts/setup installs them)")
  add_custom_target(tolvar_test_pki
    COMMAND "${CMAKE_COMMAND}" -E echo "test PKI: openssl and osslsigncode are needed (run scripts/setup)"
    COMMAND "${CMAKE_COMMAND}" -E false
    VERBATIM)
endif()

function(tolvar_sign_copy name)
  cmake_parse_arguments(S "UNSIGNED;TAMPERED" "TARGET;FILE;OUTPUT;SIGNER;NESTED" "" ${ARGN})
  if(S_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolvar_sign_copy(${name}): unknown arguments ${S_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT S_OUTPUT)
    message(FATAL_ERROR "tolvar_sign_copy(${name}): OUTPUT is required")
  endif()
  if((S_TARGET AND S_FILE) OR (NOT S_TARGET AND NOT S_FILE))
    message(FATAL_ERROR "tolvar_sign_copy(${name}): give exactly one of TARGET and FILE")
  endif()
  if(S_UNSIGNED AND (S_SIGNER OR S_NESTED OR S_TAMPERED))
    message(FATAL_ERROR "tolvar_sign_copy(${name}): UNSIGNED takes no SIGNER, NESTED or TAMPERED")
  endif()
  if(NOT S_UNSIGNED AND NOT S_SIGNER)
    message(FATAL_ERROR "tolvar_sign_copy(${name}): give SIGNER <id> or UNSIGNED")
  endif()
  foreach(_id IN ITEMS ${S_SIGNER} ${S_NESTED})
    if(NOT _id IN_LIST _tolvar_pki_ids)
      message(FATAL_ERROR "tolvar_sign_copy(${name}): unknown signer '${_id}' (one of ${_tolvar_pki_ids})")
    endif()
  endforeach()

  if(S_TARGET)
    set(input "$<TARGET_FILE:${S_TARGET}>")
    set(input_depends ${S_TARGET})
  else()
    get_filename_component(input "${S_FILE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(input_depends "${input}")
  endif()
  get_filename_component(output "${S_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")

  if(S_UNSIGNED)
    set(mode unsigned)
  elseif(S_TAMPERED)
    set(mode tampered)
  else()
    set(mode signed)
  endif()

  if(TOLVAR_TEST_PKI_FOUND)
    add_custom_command(OUTPUT "${output}"
      COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/test_pki_sign.sh" "${TOLVAR_OSSLSIGNCODE}"
              "${TOLVAR_TEST_PKI_DIR}" "${input}" "${output}" ${mode} ${S_SIGNER} ${S_NESTED}
      DEPENDS ${input_depends} "${TOLVAR_TEST_PKI_DIR}/pki.stamp"
              "${PROJECT_SOURCE_DIR}/cmake/test_pki_sign.sh"
      COMMENT "Test copy (${mode} ${S_SIGNER} ${S_NESTED}): ${output}"
      VERBATIM)
    add_custom_target(${name} ALL DEPENDS "${output}")
    add_dependencies(${name} tolvar_test_pki)
  else()
    add_custom_target(${name})
    add_dependencies(${name} tolvar_test_pki)
  endif()
endfunction()

# Puts a certificate into the LocalMachine "Root" store (run inside the test prefix only).
add_executable(install_test_root "${PROJECT_SOURCE_DIR}/tests/process/trust/install_root.cpp")
target_link_libraries(install_test_root PRIVATE tolvar_internal_headers crypt32)
target_link_options(install_test_root PRIVATE -municode)
tolvar_version_resource(install_test_root DESCRIPTION "Tolvar test root installer" MANIFEST)
add_dependencies(install_test_root tolvar_test_pki)
