// The two companies whose code-signing certificates the application accepts on the libraries it
// loads, in the order they are tried. Set at build time (TOLVAR_SIGNER_NAME_1/_2 in
// cmake/signers.cmake) so a deployment names its own signers without a code change.
#pragma once

#ifndef TOLVAR_SIGNER_NAME_1
#error "TOLVAR_SIGNER_NAME_1 is not defined: include cmake/signers.cmake in the build"
#endif
#ifndef TOLVAR_SIGNER_NAME_2
#error "TOLVAR_SIGNER_NAME_2 is not defined: include cmake/signers.cmake in the build"
#endif

namespace VxTolvar {

inline constexpr const wchar_t* kFirstExpectedSigner = TOLVAR_SIGNER_NAME_1;
inline constexpr const wchar_t* kSecondExpectedSigner = TOLVAR_SIGNER_NAME_2;

}  // namespace VxTolvar
