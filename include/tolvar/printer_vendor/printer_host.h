// Answers about the machine the printer companion application runs on: where it is installed,
// the signed-in user's language and country, the OS, the PC model, the installed printer
// driver's version and the Wi-Fi connection; plus the small conversions and the XML read that
// the vendor SDK manager shares. Static functions only; nothing here throws.
#pragma once

#include <string>

#include "tolvar/documents/xml_document.h"
#include "tolvar/export.h"

class TOLVAR_API Tolvar {
public:
    Tolvar();
    Tolvar& operator=(const Tolvar& other);
    ~Tolvar();

    // The application folder: the folder of the process's main executable (not of this
    // library), without a trailing separator ("" on failure). A path longer than 260
    // characters is read whole: cut short, it would name another folder.
    static std::wstring GetCurrentExePath();
    // The same, in the ANSI code page; "" when some character of the path has no ANSI form
    // (a look-alike or "?" in its place would name another folder).
    static std::string GetCurrentExePathA();

    // ANSI code page <-> UTF-16 over the whole string, embedded NULs kept; "" when the
    // conversion measures 0 (empty or unconvertible input).
    static std::wstring StringToWString(const std::string& text);
    static std::string WStringToString(const std::wstring& text);

    // `value` is always reset to "". False when `parent` is null or has no child element
    // called `name` (an empty name takes the first child element); otherwise true and the
    // child's text ("" for an empty element).
    static bool ReadXmlNodeValue(VxXmlElement parent, const std::string& name, std::string& value);

    // Upper-case hexadecimal, zero-padded on the left to `width`, never cut:
    // (0x12D1, 2) gives "12D1", (10, 4) gives "000A"; "" when the padding cannot be allocated.
    static std::string DecimalToHexUp(unsigned short number, int width);

    // True only when HKLM "SOFTWARE\Veltrix\VxPrinter" value "InstallBy" is exactly "1".
    static bool IsInstalledByAccessoryCenter();

    // The console user's "LocaleName" (HKEY_USERS\<sid>\Control Panel\International), or
    // "en-US" when it is missing or empty.
    static std::wstring GetCurrentUserLanguage();
    // The console user's geographic region "Name" (...\International\Geo) as UTF-8, or "US".
    static std::string GetCountryCode();

    // "ProductName" of the running Windows, UTF-8; "" (and a log line) when unreadable.
    static std::string GetPCOS();
    // "major.minor.build" of the running system as ntdll reports it. The build number is shown
    // plain: the flag bits the system keeps in its upper four bits (0xF0000000 on a free
    // build) are removed, so Windows 10 22H2 gives "10.0.19045". "" on failure.
    static std::string GetPCVersion();
    // Firmware "SystemFamily", a space and "SystemVersion", UTF-8; the family alone when the
    // version is unreadable, "" when the family is.
    static std::string GetPCModelName();
    // The version field of "DriverVer" (the text after its first comma, up to the next one) in
    // <application folder>\Driver\KvoDriver\Printer\VXV01PRNDRV.inf, UTF-8; "" on failure.
    static std::string GetKvoDriverVersion();

    // Runs "netsh wlan disconnect" hidden and waits for it.
    static void DisconnectCurrentWIFI();
    // `ssid` is always reset to "". True and the profile name of the first connected Wi-Fi
    // interface; false when there is none or the WLAN service cannot be asked.
    static bool GetConnectedWifiSsid(std::wstring& ssid);
};
