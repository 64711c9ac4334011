# The legal names of the two companies whose code-signing certificates sign the libraries the
# application loads. The signature checks (ProcessUtils::VerifyDigitalSignature) and the vendor
# library loader accept a file only when its signer's certificate subject has an organisation
# (O) or common name (CN) equal to one of them (the whole value), tried in this order. The defaults are neutral placeholders: a real deployment sets its own,
#   cmake -DTOLVAR_SIGNER_NAME_1="..." -DTOLVAR_SIGNER_NAME_2="..." ...
# Code reads them through src/process/signer_names.h (VxTolvar::kFirstExpectedSigner and
# VxTolvar::kSecondExpectedSigner). The library's objects get the definitions; a test program
# that links Tolvar.dll and includes that header links `tolvar_signer_names` as well. The test
# PKI (cmake/test_pki.cmake) issues certificates for the same two names.
set(TOLVAR_SIGNER_NAME_1 "Tolvar Sample Signer One Ltd." CACHE STRING
    "First expected signer name (organisation in the code-signing certificate's subject)")
set(TOLVAR_SIGNER_NAME_2 "Tolvar Sample Signer Two GmbH" CACHE STRING
    "Second expected signer name (organisation in the code-signing certificate's subject)")

foreach(_tolvar_signer IN ITEMS TOLVAR_SIGNER_NAME_1 TOLVAR_SIGNER_NAME_2)
  # The names go into a wide string literal and into certificate subjects: keep them plain.
  if("${${_tolvar_signer}}" STREQUAL "")
    message(FATAL_ERROR "${_tolvar_signer} must not be empty (an empty name would accept any signer)")
  endif()
  if("${${_tolvar_signer}}" MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "${_tolvar_signer} must not contain quotes, backslashes or line breaks")
  endif()
endforeach()

add_library(tolvar_signer_names INTERFACE)
target_compile_definitions(tolvar_signer_names INTERFACE
  "TOLVAR_SIGNER_NAME_1=L\"${TOLVAR_SIGNER_NAME_1}\""
  "TOLVAR_SIGNER_NAME_2=L\"${TOLVAR_SIGNER_NAME_2}\"")
target_include_directories(tolvar_signer_names INTERFACE "${PROJECT_SOURCE_DIR}/src")
