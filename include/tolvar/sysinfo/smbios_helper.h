// The machine's SMBIOS table, read once: the BIOS, system, baseboard, enclosure and OEM texts
// the companion application needs, the brand and model-line rules over the device code in OEM
// string 1, and whether this machine's enclosure SKU is listed as lacking Wi-Fi and Bluetooth
// (WifiBTConfig.xml under "\config\product_adapter\" of the application folder, read once).
//
// Texts are converted from the ANSI code page. A missing or unreadable table leaves every text
// empty, the UUID zero and the enclosure type 0; the device code is then 0, which counts as the
// main brand. Structures that do not lie wholly inside the table are not read, and neither is a
// field whose byte lies past its structure's formatted area.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "tolvar/export.h"

enum BrandType : int {
    VeltrixBrand = 0,
    OrvelBrand = 1,
    PallioBrand = 2,
    OtherBrand = 3,
};

// From the eleventh character of OEM string 1; None also when no code was found.
enum DeviceConsumerType : int {
    DeviceConsumerNone = 0,
    DeviceConsumerOne = 1,
    DeviceConsumerTwo = 2,
};

class TOLVAR_API SmBiosHelper {
public:
    // The one instance, created (and the table and list read) on the first call.
    static SmBiosHelper* GetInstance();

    std::wstring GetBIOSVendor();
    std::wstring GetBIOSVersion();
    std::wstring GetBIOSReleaseDate();
    std::wstring GetBIOSSysVersion();  // "%d.%02d" of the system BIOS major and minor release
    std::wstring GetBIOSECVersion();   // "%d.%d" of the embedded controller release
    std::wstring GetSysManufactor();
    std::wstring GetSysProductName();
    std::wstring GetSysVersion();
    std::wstring GetSysSerialNumber();
    GUID GetSysUUID();  // the 16 bytes as stored
    std::wstring GetSysSKU();
    std::wstring GetSysFamily();
    std::wstring GetBoardManufactor();
    std::wstring GetBoardProductName();
    std::wstring GetBoardVersion();
    std::wstring GetBoardSerialNumber();
    std::wstring GetBoardAssetTag();
    std::wstring GetBoardLocation();
    std::wstring GetSecManufactor();
    unsigned char GetSecType();  // the raw byte, chassis-lock bit 0x80 included
    std::wstring GetSecVersion();
    std::wstring GetSecSerialNumber();
    std::wstring GetSecAssetTagNumber();
    std::wstring GetSecSKU();
    std::wstring GetOemString1();
    std::wstring GetOemString2();
    std::wstring GetOemString3();
    std::wstring GetOemString4();
    std::string GetOemBiosWhitePointInfo();  // OEM string 6, the bytes as stored
    std::wstring GetOemProductName();        // OEM string 7

    // The tenth character of OEM string 1, 0 when it is shorter.
    unsigned short GetBiosDeviceValue();
    bool IsVeltrixDevice();         // "1" or no code
    bool IsOrvelDevice();           // "2", "3" or "4"
    bool IsPallioDevice();          // "5"
    bool IsFalvinDevice();          // "4"
    bool IsMivraBookDevice();       // "2" or "3" and a notebook enclosure (type 10)
    bool IsMivraStationDevice();    // "2" or "3" and a desktop enclosure (type 3)
    bool IsVeltrixStationDevice();  // "1" and a desktop enclosure (type 3)
    BrandType GetBrandType();
    // Sets `type` from the eleventh character of OEM string 1 ("1", "2", else none); false
    // (type none) when the string is shorter.
    bool GetComsumerType(DeviceConsumerType& type);
    // True when the enclosure SKU is one of the listed ones (exact, case included); never for an
    // empty SKU.
    bool IsUnsupportWifiAndBT();

    SmBiosHelper(const SmBiosHelper&) = delete;
    SmBiosHelper& operator=(const SmBiosHelper&) = delete;
    ~SmBiosHelper();

private:
    friend struct SmBiosHelperLayout;  // compile-time check of the field layout
    friend struct SmBiosHelperAccess;  // builds readers from given tables for the tests

    // Decodes `raw` (a raw firmware table; null or under 8 bytes is none), then loads the SKU
    // list if that has not been done in this process.
    SmBiosHelper(const unsigned char* raw, size_t size);

    std::wstring biosVendor_;
    std::wstring biosVersion_;
    std::wstring biosReleaseDate_;
    std::wstring biosSysVersion_;
    std::wstring biosEcVersion_;
    std::wstring sysManufacturer_;
    std::wstring sysProductName_;
    std::wstring sysVersion_;
    std::wstring sysSerialNumber_;
    GUID sysUuid_;
    std::wstring sysSku_;
    std::wstring sysFamily_;
    std::wstring boardManufacturer_;
    std::wstring boardProduct_;
    std::wstring boardVersion_;
    std::wstring boardSerialNumber_;
    std::wstring boardAssetTag_;
    std::wstring boardLocation_;
    std::wstring secManufacturer_;
    unsigned char secType_;
    std::wstring secVersion_;
    std::wstring secSerialNumber_;
    std::wstring secAssetTagNumber_;
    std::wstring secSku_;
    std::wstring oemString1_;
    std::wstring oemString2_;
    std::wstring oemString3_;
    std::wstring oemString4_;
    std::string oemWhitePointInfo_;
    std::wstring oemProductName_;
};
