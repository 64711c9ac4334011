// The printer vendors the application supports, read from VendorSdkCfg.xml in the application
// folder (the folder of the running executable), and the loader of their SDK libraries: a
// library is loaded only after its code signature names one of the two expected signers.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "tolvar/export.h"

class VxXMLDocument;

// One vendor's record, each field the text of the element of the same name in the
// configuration, exactly as the file holds it ("" when the element is absent or empty).
struct TOLVAR_API VendorInfo {
    std::string productId;
    std::string sdkname;               // SDK library file, relative to the application folder
    std::string name;                  // vendor name: the key of the vendor table
    std::string driverPathName;
    std::string usbIds;
    std::string discoverDllName;
    std::string scanInterfaceDllName;
};

class TOLVAR_API VendorDllMgr {
public:
    // Status codes of the int operations.
    enum Status : int {
        kOk = 0,
        kVendorTableEmpty = 2006,
        kVendorNotSupported = 2007,
        kPathTooLong = 2008,
        kScanAddressNotStored = 2011,
    };

    // The process-wide manager, loaded from the configuration on first use.
    static VendorDllMgr& GetInstance();

    // Loads the configuration into a table of its own.
    VendorDllMgr();
    VendorDllMgr(const VendorDllMgr& other);
    VendorDllMgr& operator=(const VendorDllMgr& other);
    ~VendorDllMgr();

    // The platform element read from the configuration: always "windows".
    std::string GetOsTypeName();

    // Reads the configuration again and adds the vendors whose names are new; a known name keeps
    // the record first read for it. Must not run concurrently with other calls on this object.
    void RefreshVendorInfo();

    // Full path of the vendor's SDK library (application folder + "\" + sdkname). The name is
    // matched exactly (case-sensitive) after conversion to the ANSI code page. 0; 2006 when no
    // vendor is known; 2007 for an unknown name (dllPath untouched); 2008 when the path is longer
    // than 260 characters (dllPath then holds that path).
    int GetPrinterDllByVendorName(const std::wstring& vendorName, std::wstring& dllPath);

    // Appends a copy of every record, in ascending byte order of vendor name, to `list` (which is
    // not cleared): 0, or 2006 when no vendor is known.
    int GetCurrentSupportList(std::vector<VendorInfo>& list);

    // The file GetDeviceHandle loads for the ANSI name `dllName` (cut at its first NUL):
    // "<app>\components\accessories_center\<name>" when that is a file, else "<app>\<name>";
    // "" when the application folder cannot be read. Nothing is checked or loaded.
    std::wstring GetDeviceLibraryPath(const std::string& dllName);

    // Loads the ANSI-named library from the place GetDeviceLibraryPath gives, after checking
    // that it is signed by one of the expected signers. The file and every folder of its path
    // from the application folder down are held open from before the check until after the
    // load, so none can be changed, renamed or replaced meanwhile; a path through a link
    // (reparse point) is refused. The file is loaded only by that full path. True with `module`
    // set (the caller frees it with FreeLibrary); false with `module` untouched and a log line
    // otherwise.
    bool GetDeviceHandle(HMODULE& module, const std::string& dllName);

    // Stores `ipAddress` as "IPAddr" under HKLM\SOFTWARE\Veltrix\VxPrinter\Karvo\ScanPort,
    // creating the key: 0, or 2011 when the key cannot be opened or the value written.
    int SetDriverScanIpPath(const std::wstring& ipAddress);

private:
    // Finds and loads the configuration into `doc`; true when it loaded and has a version.
    bool GetXMLDocumentToVendorInfo(VxXMLDocument& doc);
    // Adds the product records under the named platform element of the configuration.
    void ParseXmlToVendorInfo(const std::string& platform);

    friend struct VendorInfoLayout;  // compile-time check of the field layout
    std::map<std::string, VendorInfo> m_vendorNameMap;
};
