// VxLogger: the process-wide logging facility used by Tolvar.dll.
//
// Entries go to a UTF-8 log file, one line each:
//   2026-12-22 17:03:04.123 pid=1234 tid=5678 ERROR <message>
// In the file, control characters of the message appear as escapes (\r \n \t, \xHH for the
// other C0/C1 controls and DEL, \uHHHH for U+2028, U+2029 and the invisible format characters:
// bidi marks, embeddings, overrides and isolates, zero-width characters, U+FEFF), so a message
// is always exactly one line and shows as what it says.
// Several processes may log into one file: each entry is one append, made under an exclusive
// byte-range lock on the file itself (far past its end), so only a process that can open the
// file can make an entry wait. Log returns once its entry is in the file; it never waits for
// another process while holding the logger's own lock.
// The file and the minimum level come from the environment:
//   VXLOGGER_FILE   full path of the log file; "-" or "none" turns the file off.
//                   Default: %TEMP%\VxLogger\<program name>.log
//   VXLOGGER_LEVEL  lowest level written to the file, a number 0-5 or a level name
//                   (trace, debug, info, warn, error, fatal). Default: 3 (info).
// A sink, when set, receives every entry's message text, unescaped, whatever the level;
// tests use it to check the exact lines. Logging never throws and never changes the caller's last error.
#pragma once

#include <sstream>

#if defined(_WIN32)
#  if defined(VXLOGGER_EXPORTS)
#    define VXLOGGER_API __declspec(dllexport)
#  else
#    define VXLOGGER_API __declspec(dllimport)
#  endif
#else
#  define VXLOGGER_API
#endif

enum LOG_MESSAGE_LEVEL {
    LOG_LEVEL_TRACE = 0,
    LOG_LEVEL_DEBUG = 1,
    LOG_LEVEL_VERBOSE = 2,
    LOG_LEVEL_INFO = 3,   // progress, diagnostics, failures that change no result
    LOG_LEVEL_ERROR = 4,  // failures that make an operation return its failure value
    LOG_LEVEL_FATAL = 5,
};

class VXLOGGER_API VxLogger {
public:
    using Sink = void (*)(void* context, LOG_MESSAGE_LEVEL level, const wchar_t* line);

    // The process-wide logger; never null.
    static VxLogger* GetInstance();

    // Writes one entry from the text accumulated in `message`.
    void Log(LOG_MESSAGE_LEVEL level, std::wstringstream& message);

    // Every later entry's message text also goes to `sink`; null removes it. The sink is
    // called under the logger's lock, so it must not log itself.
    void SetSink(Sink sink, void* context);

    // Re-reads VXLOGGER_FILE and VXLOGGER_LEVEL; the next entry opens the file anew.
    void Reconfigure();

    VxLogger(const VxLogger&) = delete;
    VxLogger& operator=(const VxLogger&) = delete;

private:
    VxLogger();
    ~VxLogger();
    struct State;
    State* state_;
};
