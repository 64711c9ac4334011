// Opens a web address for the user: in the maker's browser when it is installed (its uninstall
// entry in the 32-bit registry view names the folder of VeltrixBrowser.exe), otherwise through
// the Windows shell (explorer.exe of the Windows folder), which uses the default browser. The
// started program is neither waited for nor tracked.
#pragma once

#include <string>

#include "tolvar/export.h"

namespace VxTolvar {

class TOLVAR_API UrlsManager {
public:
    static UrlsManager& Instance();
    UrlsManager();

    // Opens an absolute http:// or https:// address, given to the program as one quoted
    // argument (a double quote in it written %22, backslashes at its end %5C). Anything else
    // (a file path, file: and other schemes, a program name, control characters) is refused
    // with a log line and false, since the shell would run or open it. True when the browser
    // or the shell was started.
    bool OpenUrl(const std::wstring& url);
    // The same for a UTF-8 address.
    bool OpenUrl(const std::string& url);

    // Starts the browser, or the shell, with `parameters` exactly as given (the caller quotes
    // them). On failure the shell is tried once more and the result is false whatever it did.
    bool StartUrl(const std::wstring& parameters);

    // True when the browser's executable exists; keeps its path for StartUrl. `error` gets the
    // Windows error code of the last step taken (0 when all went well).
    bool IsVeltrixBrowserInstalled(long& error);

    // Not thread-safe: StartUrl and IsVeltrixBrowserInstalled write the kept path, so calls
    // on one object are serialised by the caller.

private:
    static constexpr unsigned kPathChars = 260;
    friend struct UrlsManagerLayout;  // compile-time check of the field layout
    wchar_t m_browserPath[kPathChars];
};

}  // namespace VxTolvar
