#include "tolvar/sysinfo/smbios_helper.h"

#include "core/layout_check.h"

#include <windows.h>

#include <cstring>
#include <mutex>
#include <new>

#include "core/app_folder.h"
#include "core/log.h"
#include "core/text_convert.h"
#include "sysinfo/pure/smbios_rules.h"
#include "sysinfo/pure/smbios_table.h"
#include "sysinfo/smbios_helper_internal.h"
#include "tolvar/core/text_utils.h"
#include "tolvar/documents/xml_document.h"

namespace VxTolvar {
namespace smbios_detail {
namespace {

using portable::SmbiosField;

constexpr DWORD kRawSmbiosProvider = 0x52534D42;  // 'RSMB'
const char kSkuListRelativePath[] = "\\config\\product_adapter\\WifiBTConfig.xml";

// The list of unsupported enclosure SKUs, library-wide, filled once under its mutex.
std::mutex gSkuListMutex;
// Read and written under gSkuListMutex, like the list itself.
bool gSkuListLoaded = false;
std::vector<std::string> gSkuList;

void LoadSkuListOnce() {
    std::lock_guard<std::mutex> lock(gSkuListMutex);
    if (gSkuListLoaded) return;
    gSkuListLoaded = true;
    // Without the application folder there is no file to read (a bare relative path would
    // name one at the root of the current drive).
    std::string folder = VxTolvar::AppFolderAnsi();
    if (folder.empty()) return;
    gSkuList = ReadUnsupportedSkuList(folder + kSkuListRelativePath);
}

// ANSI text (the whole text) to UTF-16; false when the conversion fails.
bool AnsiToWide(const std::string& text, std::wstring& wide) {
    std::wstring out = VxTolvar::text_convert::ToWide(text, CP_ACP);
    if (out.empty() && !text.empty()) return false;
    wide = std::move(out);
    return true;
}

}  // namespace

bool ReadFirmwareTable(std::vector<uint8_t>& raw) {
    using GetTable = UINT(WINAPI*)(DWORD, DWORD, PVOID, DWORD);
    // The handle is not released, since GetModuleHandleW takes no reference on the module.
    HMODULE kernel32 = GetModuleHandleW(L"kernel32");
    auto getTable = kernel32 ? reinterpret_cast<GetTable>(reinterpret_cast<void*>(
                                   GetProcAddress(kernel32, "GetSystemFirmwareTable")))
                             : nullptr;
    if (!getTable) return false;
    // With no buffer the call returns the size needed, or 0 on failure, which the next test
    // catches along with tables too short for their header.
    UINT size = getTable(kRawSmbiosProvider, 0, nullptr, 0);
    if (size < portable::kRawSmbiosHeaderSize) return false;
    // The nothrow form turns a failed allocation into a false return in place of an exception.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    if (!buffer) return false;
    // The second call returns what it wrote; a table that grew in between does not fit.
    UINT written = getTable(kRawSmbiosProvider, 0, buffer.get(), size);
    if (written < portable::kRawSmbiosHeaderSize || written > size) return false;
    raw.assign(buffer.get(), buffer.get() + written);
    return true;
}

// Each early return gives an empty list, so a missing or unreadable file means that no SKU counts
// as unsupported.
std::vector<std::string> ReadUnsupportedSkuList(const std::string& path) {
    std::vector<std::string> list;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return list;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return list;
    VxXMLDocument document;
    if (document.LoadFile(path) != VX_XML_SUCCESS) return list;
    VxXmlElement root = document.RootElement();
    if (root.IsElementNull()) return list;
    VxXmlElement unsupported = root.FirstNode("unsupport");
    if (unsupported.IsElementNull()) return list;
    TextUtils::StringSplit(unsupported.GetText(), ";", list);
    return list;
}

// Stores what the decoder finds into the reader's fields.
class FieldSink : public portable::SmbiosSink {
public:
    // Holds references to the caller's array and fields and copies none of them, so the sink must
    // not outlive the constructor call that creates it.
    FieldSink(std::wstring* (&texts)[portable::kSmbiosTextFieldCount], std::string& whitePoint, GUID& uuid,
              unsigned char& enclosureType)
        : texts_(texts), whitePoint_(whitePoint), uuid_(uuid), enclosureType_(enclosureType) {}

    void OnText(SmbiosField field, const std::string& text) override {
        // Must come before the table lookup, because this field's slot in the pointer array is
        // null.
        if (field == SmbiosField::OemWhitePointInfo) {
            whitePoint_ = text;  // kept as stored, not converted
            return;
        }
        std::wstring* target = texts_[static_cast<int>(field)];
        // A text that cannot be converted leaves the field as it was.
        if (target) AnsiToWide(text, *target);
    }
    // Copies the 16 bytes as stored. Windows is little-endian, so leading bytes 33 22 11 00 make
    // Data1 0x00112233.
    void OnUuid(const uint8_t (&uuid)[16]) override { std::memcpy(&uuid_, uuid, sizeof uuid_); }
    void OnEnclosureType(uint8_t type) override { enclosureType_ = type; }
    void OnOemStringCount(unsigned count) override {
        LogInfo("SmBiosHelper::ProcOemString", "biosType11 stringCount ", count);
    }
    void OnFormatFailure(SmbiosField field) override {
        // DecodeBios formats just two fields as number pairs, so anything other than
        // BiosSysVersion here is BiosEcVersion.
        LogError("SmBiosHelper::ProcBIOSInfo",
                 field == SmbiosField::BiosSysVersion ? "sprintf_s biosSys fail" : "sprintf_s biosEc fail");
    }

private:
    std::wstring* (&texts_)[portable::kSmbiosTextFieldCount];
    std::string& whitePoint_;
    GUID& uuid_;
    unsigned char& enclosureType_;
};

}  // namespace smbios_detail
}  // namespace VxTolvar

using namespace VxTolvar;

// Builds a separate object from the given bytes without asking the firmware. The vector need not
// live on afterwards, as decoding finishes inside the constructor. The SKU list is still the
// shared one.
std::unique_ptr<SmBiosHelper> SmBiosHelperAccess::ForTable(const std::vector<uint8_t>& raw) {
    return std::unique_ptr<SmBiosHelper>(new SmBiosHelper(raw.data(), raw.size()));
}

// The UUID and enclosure type start at zero and keep that value when the table does not supply
// them.
SmBiosHelper::SmBiosHelper(const unsigned char* raw, size_t size) : sysUuid_(), secType_(0) {
    // The order must match SmbiosField, because OnText uses the enum value as the index. The null
    // at index 26 stands for OemWhitePointInfo, a narrow string passed to the sink separately. A
    // field missing at the end of this list would still compile, as a null pointer, and its text
    // would be dropped.
    std::wstring* texts[portable::kSmbiosTextFieldCount] = {
        &biosVendor_,        &biosVersion_,      &biosReleaseDate_,   &biosSysVersion_,  &biosEcVersion_,
        &sysManufacturer_,   &sysProductName_,   &sysVersion_,        &sysSerialNumber_, &sysSku_,
        &sysFamily_,         &boardManufacturer_, &boardProduct_,     &boardVersion_,    &boardSerialNumber_,
        &boardAssetTag_,     &boardLocation_,    &secManufacturer_,   &secVersion_,      &secSerialNumber_,
        &secAssetTagNumber_, &secSku_,           &oemString1_,        &oemString2_,      &oemString3_,
        &oemString4_,        nullptr,            &oemProductName_,
    };
    GuardedVoid("SmBiosHelper::SmBiosHelper", [&] {
        smbios_detail::FieldSink sink(texts, oemWhitePointInfo_, sysUuid_, secType_);
        portable::DecodeRawSmbios(raw, size, sink);
    });
    // The list does not depend on the decoded fields; they meet later, in IsUnsupportWifiAndBT.
    GuardedVoid("SmBiosHelper::SmBiosHelper", [] { smbios_detail::LoadSkuListOnce(); });
}

SmBiosHelper::~SmBiosHelper() = default;

SmBiosHelper* SmBiosHelper::GetInstance() {
    // A local static is initialised once even when several threads arrive together, so the table
    // is read a single time and later calls see the same values.
    static SmBiosHelper instance = [] {
        std::vector<uint8_t> raw;
        // The result can be ignored: on failure raw stays empty, DecodeRawSmbios returns at its
        // size check, and the fields keep their defaults.
        Guarded("SmBiosHelper::GetInstance", false, [&] { return smbios_detail::ReadFirmwareTable(raw); });
        return SmBiosHelper(raw.data(), raw.size());
    }();
    // The object lives until the process ends, and callers must not delete the pointer.
    return &instance;
}

std::wstring SmBiosHelper::GetBIOSVendor() { return biosVendor_; }
std::wstring SmBiosHelper::GetBIOSVersion() { return biosVersion_; }
std::wstring SmBiosHelper::GetBIOSReleaseDate() { return biosReleaseDate_; }
std::wstring SmBiosHelper::GetBIOSSysVersion() { return biosSysVersion_; }
std::wstring SmBiosHelper::GetBIOSECVersion() { return biosEcVersion_; }
std::wstring SmBiosHelper::GetSysManufactor() { return sysManufacturer_; }
std::wstring SmBiosHelper::GetSysProductName() { return sysProductName_; }
std::wstring SmBiosHelper::GetSysVersion() { return sysVersion_; }
std::wstring SmBiosHelper::GetSysSerialNumber() { return sysSerialNumber_; }
GUID SmBiosHelper::GetSysUUID() { return sysUuid_; }
std::wstring SmBiosHelper::GetSysSKU() { return sysSku_; }
std::wstring SmBiosHelper::GetSysFamily() { return sysFamily_; }
std::wstring SmBiosHelper::GetBoardManufactor() { return boardManufacturer_; }
std::wstring SmBiosHelper::GetBoardProductName() { return boardProduct_; }
std::wstring SmBiosHelper::GetBoardVersion() { return boardVersion_; }
std::wstring SmBiosHelper::GetBoardSerialNumber() { return boardSerialNumber_; }
std::wstring SmBiosHelper::GetBoardAssetTag() { return boardAssetTag_; }
std::wstring SmBiosHelper::GetBoardLocation() { return boardLocation_; }
std::wstring SmBiosHelper::GetSecManufactor() { return secManufacturer_; }
unsigned char SmBiosHelper::GetSecType() { return secType_; }
std::wstring SmBiosHelper::GetSecVersion() { return secVersion_; }
std::wstring SmBiosHelper::GetSecSerialNumber() { return secSerialNumber_; }
std::wstring SmBiosHelper::GetSecAssetTagNumber() { return secAssetTagNumber_; }
std::wstring SmBiosHelper::GetSecSKU() { return secSku_; }
std::wstring SmBiosHelper::GetOemString1() { return oemString1_; }
std::wstring SmBiosHelper::GetOemString2() { return oemString2_; }
std::wstring SmBiosHelper::GetOemString3() { return oemString3_; }
std::wstring SmBiosHelper::GetOemString4() { return oemString4_; }
std::string SmBiosHelper::GetOemBiosWhitePointInfo() { return oemWhitePointInfo_; }
std::wstring SmBiosHelper::GetOemProductName() { return oemProductName_; }

// A first OEM string of "ABCDEFGHI2" gives '2', which makes an Orvel device. With fewer than ten
// characters the code is 0, so a machine whose table could not be read counts as Veltrix in both
// IsVeltrixDevice and GetBrandType.
unsigned short SmBiosHelper::GetBiosDeviceValue() { return portable::DeviceCodeOf(oemString1_); }
bool SmBiosHelper::IsVeltrixDevice() { return portable::IsVeltrixCode(GetBiosDeviceValue()); }
bool SmBiosHelper::IsOrvelDevice() { return portable::IsOrvelCode(GetBiosDeviceValue()); }
bool SmBiosHelper::IsPallioDevice() { return portable::IsPallioCode(GetBiosDeviceValue()); }
bool SmBiosHelper::IsFalvinDevice() { return portable::IsFalvinCode(GetBiosDeviceValue()); }
bool SmBiosHelper::IsMivraBookDevice() { return portable::IsMivraBookCode(GetBiosDeviceValue(), secType_); }
bool SmBiosHelper::IsMivraStationDevice() { return portable::IsMivraStationCode(GetBiosDeviceValue(), secType_); }
bool SmBiosHelper::IsVeltrixStationDevice() { return portable::IsVeltrixStationCode(GetBiosDeviceValue(), secType_); }
// The cast relies on BrandType using the same numbers as BrandOfCode, 0 to 3.
BrandType SmBiosHelper::GetBrandType() { return static_cast<BrandType>(portable::BrandOfCode(GetBiosDeviceValue())); }

// The output is written in every case. An eleventh character of '2' gives true and 2, any
// character other than '1' or '2' gives true and 0, and a shorter string gives false and 0. The
// return value is what tells the last two apart.
bool SmBiosHelper::GetComsumerType(DeviceConsumerType& type) {
    int value = 0;
    bool found = portable::ConsumerTypeOf(oemString1_, value);
    type = static_cast<DeviceConsumerType>(value);
    return found;
}

bool SmBiosHelper::IsUnsupportWifiAndBT() {
    return Guarded("SmBiosHelper::IsUnsupportWifiAndBT", false, [&] {
        // The list holds narrow strings and is compared byte for byte, so the wide SKU is
        // converted first. This happens before the lock is taken, which keeps the locked part down
        // to the search.
        std::string sku = TextUtils::UnicodeToUTF8(secSku_);
        // The same mutex that LoadSkuListOnce holds, as another instance may be filling the list
        // at this moment.
        std::lock_guard<std::mutex> lock(smbios_detail::gSkuListMutex);
        return portable::IsSkuListed(smbios_detail::gSkuList, sku);
    });
}

// ---- the binary layout callers were built against (x64) ----

struct SmBiosHelperLayout {
    TOLVAR_LAYOUT_BEGIN
    TOLVAR_FIELD(SmBiosHelper, biosVendor_, std::wstring, 0);
    TOLVAR_FIELD(SmBiosHelper, biosVersion_, std::wstring, 32);
    TOLVAR_FIELD(SmBiosHelper, biosReleaseDate_, std::wstring, 64);
    TOLVAR_FIELD(SmBiosHelper, biosSysVersion_, std::wstring, 96);
    TOLVAR_FIELD(SmBiosHelper, biosEcVersion_, std::wstring, 128);
    TOLVAR_FIELD(SmBiosHelper, sysManufacturer_, std::wstring, 160);
    TOLVAR_FIELD(SmBiosHelper, sysProductName_, std::wstring, 192);
    TOLVAR_FIELD(SmBiosHelper, sysVersion_, std::wstring, 224);
    TOLVAR_FIELD(SmBiosHelper, sysSerialNumber_, std::wstring, 256);
    TOLVAR_FIELD(SmBiosHelper, sysUuid_, GUID, 288);
    TOLVAR_FIELD(SmBiosHelper, sysSku_, std::wstring, 304);
    TOLVAR_FIELD(SmBiosHelper, sysFamily_, std::wstring, 336);
    TOLVAR_FIELD(SmBiosHelper, boardManufacturer_, std::wstring, 368);
    TOLVAR_FIELD(SmBiosHelper, boardProduct_, std::wstring, 400);
    TOLVAR_FIELD(SmBiosHelper, boardVersion_, std::wstring, 432);
    TOLVAR_FIELD(SmBiosHelper, boardSerialNumber_, std::wstring, 464);
    TOLVAR_FIELD(SmBiosHelper, boardAssetTag_, std::wstring, 496);
    TOLVAR_FIELD(SmBiosHelper, boardLocation_, std::wstring, 528);
    TOLVAR_FIELD(SmBiosHelper, secManufacturer_, std::wstring, 560);
    TOLVAR_FIELD(SmBiosHelper, secType_, unsigned char, 592);
    TOLVAR_FIELD(SmBiosHelper, secVersion_, std::wstring, 600);
    TOLVAR_FIELD(SmBiosHelper, secSerialNumber_, std::wstring, 632);
    TOLVAR_FIELD(SmBiosHelper, secAssetTagNumber_, std::wstring, 664);
    TOLVAR_FIELD(SmBiosHelper, secSku_, std::wstring, 696);
    TOLVAR_FIELD(SmBiosHelper, oemString1_, std::wstring, 728);
    TOLVAR_FIELD(SmBiosHelper, oemString2_, std::wstring, 760);
    TOLVAR_FIELD(SmBiosHelper, oemString3_, std::wstring, 792);
    TOLVAR_FIELD(SmBiosHelper, oemString4_, std::wstring, 824);
    TOLVAR_FIELD(SmBiosHelper, oemWhitePointInfo_, std::string, 856);
    TOLVAR_FIELD(SmBiosHelper, oemProductName_, std::wstring, 888);
    TOLVAR_SIZE(SmBiosHelper, 920);
    TOLVAR_LAYOUT_END
};
