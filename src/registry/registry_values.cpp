// RegistryUtils: the values of the current key (type mapping, reads, writes, delete, rename).
#include "tolvar/registry/registry_utils.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "core/log.h"
#include "registry/registry_internal.h"

namespace VxTolvar {

namespace registry_detail {

// Types without a case, RegUnknown among them, become REG_NONE, so PutData given such a type still
// writes the bytes, but under no defined registry type.
DWORD ToRegistryType(RegistryUtils::RegDataType type) {
    switch (type) {
        case RegistryUtils::RegString: return REG_SZ;
        case RegistryUtils::RegExpandString: return REG_EXPAND_SZ;
        case RegistryUtils::RegInteger: return REG_DWORD;
        case RegistryUtils::RegBinary: return REG_BINARY;
        case RegistryUtils::RegLongLong: return REG_QWORD;
        default: return REG_NONE;
    }
}

// The mapping loses detail: REG_MULTI_SZ and other types without a case all come back as
// RegUnknown. Code that must keep the stored type, such as RenameValue, therefore works with the
// raw DWORD instead.
RegistryUtils::RegDataType FromRegistryType(DWORD type) {
    switch (type) {
        case REG_SZ: return RegistryUtils::RegString;
        case REG_EXPAND_SZ: return RegistryUtils::RegExpandString;
        case REG_DWORD: return RegistryUtils::RegInteger;
        case REG_BINARY: return RegistryUtils::RegBinary;
        case REG_QWORD: return RegistryUtils::RegLongLong;
        default: return RegistryUtils::RegUnknown;
    }
}

// Gives the byte count of UTF-16 text plus its terminator, so a length of 5 gives 12. The largest
// length accepted is 0x3FFFFFFE, which gives 0x7FFFFFFE bytes and still fits a signed 32-bit size.
// On refusal `bytes` is left as it was.
bool StringDataSize(std::size_t length, const char* operation, DWORD& bytes) {
    if (length + 1 >= 0x40000000u) {
        LogError(operation, "value size error");
        return false;
    }
    bytes = static_cast<DWORD>(length * 2 + 2);
    return true;
}

}  // namespace registry_detail

using namespace registry_detail;

bool RegistryUtils::ValueExists(const std::wstring& name) {
    RegDataInfo info;
    return GetDataInfo(name, info);
}

// Passes no data buffer, so the registry reports just the type and the size in bytes. `info` is
// reset first, so a refused name or a failed query leaves no result of an earlier call in it.
bool RegistryUtils::GetDataInfo(const std::wstring& name, RegDataInfo& info) {
    info = RegDataInfo{};
    const wchar_t* valueName = RegistryName(name);
    if (!valueName) return CheckResult(ERROR_INVALID_PARAMETER);
    DWORD type = REG_NONE;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(currentKey_, valueName, nullptr, &type, nullptr, &size);
    info.DataType = FromRegistryType(type);
    if (status == ERROR_SUCCESS) info.DataSize = static_cast<int>(size);
    return CheckResult(status);
}

// -1 stands for a failed query, while 0 is a value that exists but holds no data. For text the
// size counts bytes, including any terminator that was stored.
int RegistryUtils::GetDataSize(const std::wstring& name) {
    RegDataInfo info;
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

// RegUnknown has two meanings here: the query failed, or the value has a type that
// FromRegistryType does not map. ValueExists tells the two apart.
RegistryUtils::RegDataType RegistryUtils::GetDataType(const std::wstring& name) {
    RegDataInfo info;
    return GetDataInfo(name, info) ? info.DataType : RegUnknown;
}

// `size` is the buffer's capacity on entry and the stored byte count on return. When the buffer is
// too small the call fails, but `size` then holds the size needed. A refused name or a negative
// size leaves `size` and `type` unchanged. The status is returned directly and does not pass
// through CheckResult.
bool RegistryUtils::GetData(const std::wstring& name, void* buffer, int& size, RegDataType& type) {
    const wchar_t* valueName = RegistryName(name);
    if (!valueName || size < 0) return false;
    DWORD stored = REG_NONE;
    DWORD bytes = static_cast<DWORD>(size);
    LSTATUS status = RegQueryValueExW(currentKey_, valueName, nullptr, &stored, static_cast<BYTE*>(buffer), &bytes);
    type = FromRegistryType(stored);
    size = static_cast<int>(bytes);
    return status == ERROR_SUCCESS;
}

// Null data is accepted only with size 0, which stores an empty value. The bytes are written as
// given, so a caller storing text must count the terminator in `size`.
bool RegistryUtils::PutData(const std::wstring& name, void* data, int size, RegDataType type) {
    const wchar_t* valueName = RegistryName(name);
    if (!valueName || size < 0 || (!data && size > 0)) return false;
    return RegSetValueExW(currentKey_, valueName, 0, ToRegistryType(type), static_cast<const BYTE*>(data),
                          static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

// Works in two queries, one for the size and one for the data. `value` is cleared first, so a
// failed read leaves it empty. A REG_EXPAND_SZ is returned with its variables unexpanded.
bool RegistryUtils::ReadString(const std::wstring& name, std::wstring& value) {
    value.clear();
    return Guarded(kOpReadString, false, [&] {
        int size = GetDataSize(name);  // refuses a name holding a NUL
        // Covers both -1, a failed query, and 0, a value without data.
        if (size < 1) return false;
        // Rounds up to whole characters, so 5 stored bytes get 3 wchar_t and the query cannot
        // write past the buffer.
        std::vector<wchar_t> buffer((static_cast<std::size_t>(size) + 1) / 2, L'\0');
        DWORD type = REG_NONE;
        DWORD bytes = static_cast<DWORD>(size);
        // The type is checked on the data actually read, because the value may change between the
        // two queries. If it has grown meanwhile, this query fails instead of returning cut text.
        if (RegQueryValueExW(currentKey_, RegistryName(name), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &bytes) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ)) {
            return false;
        }
        // An odd last byte is dropped: 5 bytes count as 2 characters. The registry does not
        // guarantee a terminator on stored text, so the search for a NUL is bounded by this count.
        const std::size_t chars = bytes / sizeof(wchar_t);
        value.assign(buffer.data(), wcsnlen(buffer.data(), chars));
        return true;
    });
}

// The data is read straight into `value`, so it is meaningful only when the result is true.
bool RegistryUtils::ReadInteger(const std::wstring& name, int& value) {
    int size = sizeof(value);
    RegDataType type = RegUnknown;
    // A REG_DWORD shorter than 4 bytes would leave part of `value` as it was.
    return GetData(name, &value, size, type) && type == RegInteger && size == sizeof(value);
}

bool RegistryUtils::ReadLongLong(const std::wstring& name, long long& value) {
    int size = sizeof(value);
    RegDataType type = RegUnknown;
    return GetData(name, &value, size, type) && type == RegLongLong && size == sizeof(value);
}

// Reads into a local number, so `value` changes only on success. Any nonzero number counts as
// true, not just the 1 that WriteBool stores.
bool RegistryUtils::ReadBool(const std::wstring& name, bool& value) {
    DWORD number = 0;
    int size = sizeof(number);
    RegDataType type = RegUnknown;
    if (!GetData(name, &number, size, type) || type != RegInteger || size != sizeof(number)) return false;
    value = number != 0;
    return true;
}

// The registry has no floating-point type, so a double is kept as its raw bytes in a REG_BINARY,
// the form WriteFloat stores. The exact size check rejects other binary data of a different
// length.
bool RegistryUtils::ReadFloat(const std::wstring& name, double& value) {
    int size = sizeof(value);
    RegDataType type = RegUnknown;
    return GetData(name, &value, size, type) && type == RegBinary && size == sizeof(value);
}

// Once the value is found, `dataSize` holds its stored size even if the read is then refused. With
// 100 bytes stored and a 40-byte buffer, the call returns false with `dataSize` 100, and the
// caller can retry with more room. RegUnknown is let through, so types without a mapping can be
// read as raw bytes.
bool RegistryUtils::ReadBinaryData(const std::wstring& name, void* buffer, int bufferSize, int& dataSize) {
    RegDataInfo info;
    if (!GetDataInfo(name, info)) return false;  // refuses a name holding a NUL
    dataSize = info.DataSize;
    if ((info.DataType != RegBinary && info.DataType != RegUnknown) || info.DataSize > bufferSize ||
        info.DataSize < 0) {
        return false;
    }
    DWORD bytes = static_cast<DWORD>(dataSize);  // never more than the buffer holds
    LSTATUS status =
        RegQueryValueExW(currentKey_, RegistryName(name), nullptr, nullptr, static_cast<BYTE*>(buffer), &bytes);
    dataSize = static_cast<int>(bytes);
    return status == ERROR_SUCCESS;
}

namespace {
// For L"ab\0cd" the length is 2 and 6 bytes are written, "ab" and the NUL after it. The terminator
// is taken from the string itself, so no copy is needed.
bool WriteText(HKEY key, const std::wstring& name, const std::wstring& value, DWORD type, const char* operation) {
    const wchar_t* valueName = RegistryName(name);
    if (!valueName) return false;
    // Only the text before the first NUL is stored, with one terminator.
    const std::size_t length = std::wcslen(value.c_str());
    DWORD bytes = 0;
    if (!StringDataSize(length, operation, bytes)) return false;
    return RegSetValueExW(key, valueName, 0, type, reinterpret_cast<const BYTE*>(value.c_str()), bytes) ==
           ERROR_SUCCESS;
}
}  // namespace

bool RegistryUtils::WriteString(const std::wstring& name, const std::wstring& value) {
    return WriteText(currentKey_, name, value, REG_SZ, kOpWriteString);
}

bool RegistryUtils::WriteExpandString(const std::wstring& name, const std::wstring& value) {
    return WriteText(currentKey_, name, value, REG_EXPAND_SZ, kOpWriteExpandString);
}

bool RegistryUtils::WriteInteger(const std::wstring& name, int value) {
    return PutData(name, &value, sizeof(value), RegInteger);
}

bool RegistryUtils::WriteBool(const std::wstring& name, bool value) { return WriteInteger(name, value ? 1 : 0); }

bool RegistryUtils::WriteLongLong(const std::wstring& name, long long value) {
    return PutData(name, &value, sizeof(value), RegLongLong);
}

bool RegistryUtils::WriteFloat(const std::wstring& name, double value) {
    return PutData(name, &value, sizeof(value), RegBinary);
}

bool RegistryUtils::WriteBinaryData(const std::wstring& name, void* data, int size) {
    return PutData(name, data, size, RegBinary);
}

bool RegistryUtils::DeleteValue(const std::wstring& name) {
    const wchar_t* valueName = RegistryName(name);
    if (!valueName) return CheckResult(ERROR_INVALID_PARAMETER);
    return CheckResult(RegDeleteValueW(currentKey_, valueName));
}

// Registry values have no rename call, so this copies the value and deletes the old one. It fails
// if the old value is missing or empty, or if the new name is taken.
bool RegistryUtils::RenameValue(const std::wstring& oldName, std::wstring& newName) {
    const wchar_t* from = RegistryName(oldName);
    const wchar_t* to = RegistryName(newName);
    if (!from || !to) return CheckResult(ERROR_INVALID_PARAMETER);
    return Guarded(kOpRenameValue, false, [&] {
        const int size = GetDataSize(oldName);
        RegDataInfo existing;
        // This test also refuses renaming a value to its own name, where the final delete would
        // remove the only copy. Value names ignore case, so a change of case alone is refused too.
        if (GetDataInfo(newName, existing) || size <= 0) return false;
        std::vector<BYTE> data(static_cast<std::size_t>(size));
        DWORD type = REG_NONE;
        DWORD bytes = static_cast<DWORD>(size);
        if (RegQueryValueExW(currentKey_, from, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS) return false;
        // The copy is written under the new name first, with the stored type (a REG_MULTI_SZ
        // stays one), so that no failure can lose the value.
        if (RegSetValueExW(currentKey_, to, 0, type, data.data(), bytes) != ERROR_SUCCESS) return false;
        // If the old value cannot be deleted, the new copy is removed again, so the data does not
        // stay under both names.
        if (!CheckResult(RegDeleteValueW(currentKey_, from))) {
            RegDeleteValueW(currentKey_, to);
            return false;
        }
        return true;
    });
}

}  // namespace VxTolvar
