// Export/import marker of Tolvar.dll's classes and free functions.
#pragma once

#if defined(_WIN32) && !defined(TOLVAR_STATIC)
#  if defined(TOLVAR_EXPORTS)
#    define TOLVAR_API __declspec(dllexport)
#  else
#    define TOLVAR_API __declspec(dllimport)
#  endif
#else
#  define TOLVAR_API
#endif
