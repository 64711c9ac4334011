// A registry key object: one root key and at most one open current key below it, with the
// path of that key, an access mask (which carries the registry view, KEY_WOW64_64KEY /
// KEY_WOW64_32KEY) and a few flags. Nothing here throws for a registry failure; results are
// true on success unless stated, and the Windows code of the calls that record it is kept as
// the last result (CheckResult).
//
// Key texts are paths of key names separated by backslashes. A key text that begins with a
// backslash is resolved under the root key (that backslash removed); any other text under the
// current key when one is open, else under the root key. An empty name is the default value.
//
// A key text, value name, file name or machine name holding a NUL is refused before any
// registry call, with the function's failure result (and ERROR_INVALID_PARAMETER as the last
// result where the function records one): the registry would read it only up to the NUL, and
// the cut text can name another key ("" is the base key itself).
//
// Ownership: the object owns its current key and, after RegistryUtilsConnect, its root key;
// the destructor closes both. A key given to SetRootKey, and a predefined key, are never
// closed. A copy never shares a handle: it opens its own handle to the same current key (and
// to an owned root key). When that re-open fails the copy starts without a current key (empty
// path), or, for an owned root key, with a null root key so that every later call fails
// instead of reaching another hive.
//
// No exception leaves these functions: where one allocates and memory runs out, it logs
// "out of memory" and gives its failure result.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tolvar/export.h"

namespace VxTolvar {

class TOLVAR_API RegistryUtils {
public:
    enum RegDataType {
        RegUnknown = 0,        // written as REG_NONE; read from every type not listed here
        RegString = 1,         // REG_SZ
        RegExpandString = 2,   // REG_EXPAND_SZ
        RegInteger = 3,        // REG_DWORD
        RegBinary = 4,         // REG_BINARY
        RegLongLong = 5,       // REG_QWORD
    };

    struct RegDataInfo {
        RegDataType DataType;
        int DataSize;  // bytes
    };

    struct RegKeyInfo {
        unsigned long SubKeyCount;
        unsigned long MaxSubKeyNameLength;
        unsigned long ValueCount;
        unsigned long MaxValueNameLength;
        unsigned long MaxValueDataSize;
        FILETIME LastWriteTime;
    };

    static constexpr unsigned long kViewMask = 0x300;          // KEY_WOW64_64KEY | KEY_WOW64_32KEY
    static constexpr unsigned long kReadControlEnumQuery = 0x20009;  // READ_CONTROL | enumerate | query

    // Root key HKEY_CURRENT_USER, no current key, lazy write on, access KEY_ALL_ACCESS
    // (or `access`), last result 0.
    RegistryUtils();
    explicit RegistryUtils(unsigned long access);
    // Copies every setting; handles are re-opened, never shared (see above).
    RegistryUtils(const RegistryUtils& other);
    RegistryUtils& operator=(const RegistryUtils& other);
    // Closes the current key (flushed first when lazy write is off) and an owned root key.
    virtual ~RegistryUtils();

    HKEY GetRootKey();
    // No effect for the present root key. Otherwise closes an owned root key and the current
    // key (the path is cleared) and takes `key`, which the object does not own.
    void SetRootKey(HKEY key);
    HKEY GetCurrentKey();  // null when none is open
    std::wstring GetCurrentPath();  // below the root key, no leading backslash
    bool GetLazyWrite();
    void SetLazyWrite(bool lazyWrite);  // false: the current key is flushed before it is closed
    unsigned long GetAccess();
    void SetAccess(unsigned long access);
    // Stores `code` as the last result; true when it is 0.
    bool CheckResult(int code);

    // Opens `key` with the access mask (creating it when `canCreate` and the text is not
    // empty) and makes it the current key; the path grows when the key was relative to an open
    // current key. An empty text opens a second handle to the base key. On failure the current
    // key and path stay as they were.
    bool OpenKey(const std::wstring& key, bool canCreate);
    bool OpenKey(HKEY root, const std::wstring& key, bool canCreate);
    // Opens with KEY_READ, else 0x20009, else KEY_QUERY_VALUE (each plus the view bits); the
    // access mask of the object becomes the mask that worked, for every later call.
    bool OpenKeyReadOnly(const std::wstring& key);
    bool OpenKeyReadOnly(HKEY root, const std::wstring& key);
    void CloseKey();
    // Creates `key` with KEY_ALL_ACCESS plus the view bits and closes it again; the current
    // key does not change.
    bool CreateKey(const std::wstring& key);
    // True when `key` opens with 0x20009 plus the view bits; the access mask is unchanged.
    bool KeyExists(const std::wstring& key);
    // Deletes `key` and all its subkeys, in the view of the access mask. A key text that
    // resolves to the root key itself ("" with no current key, or "\\") is refused. A registry
    // link in the tree (or the key named) is removed as a link; what it points to stays.
    bool DeleteKey(const std::wstring& key);
    // Deletes parent\key with all its subkeys, ignoring the object's state and view; a key
    // that does not exist counts as deleted. An empty key text is refused. Links as DeleteKey.
    static bool RegDeleteAll(HKEY parent, const std::wstring& key);
    void MoveKey(const std::wstring& oldName, const std::wstring& newName, bool deleteOld);  // no effect
    bool HasSubKeys();
    // Counts, longest names and data and the last write time of the current key; `info` is
    // left alone when there is no current key.
    bool GetKeyInfo(RegKeyInfo& info);
    // Replace the list with the subkey / value names of the current key; a name that cannot
    // be enumerated is given as "". On failure the list is left alone.
    bool GetKeyNames(std::vector<std::wstring>& list);
    bool GetValueNames(std::vector<std::wstring>& list);
    // True when root\key has a value (IsSubKeyExist) / subkey (IsRegKeyExist) named `name`,
    // a text in the ANSI code page. The registry is asked for that one name, ignoring case as
    // it does, so the cost does not grow with the number of names. Where this differs from
    // converting every listed name to ANSI and comparing those: a name with no exact ANSI form
    // is found only by its own characters, never by its lossy conversion (a value "Ω" is not
    // found as "?", "ā" not as "a"); letters outside ASCII match in either case ("Ä" and "ä").
    // False for an empty name (the default value does not count), a name holding a NUL or
    // (IsRegKeyExist) a backslash, and bytes that are not text in the ANSI code page. A subkey
    // is found even when its own rights shut the caller out, and a link by its own name.
    static bool IsSubKeyExist(HKEY root, const std::wstring& key, const std::string& name);
    static bool IsRegKeyExist(HKEY root, const std::wstring& key, const std::string& name);

    // Values of the current key. With no current key open they fail.
    bool ValueExists(const std::wstring& name);
    // Zeroes `info` first; DataType is mapped even when the query fails.
    bool GetDataInfo(const std::wstring& name, RegDataInfo& info);
    int GetDataSize(const std::wstring& name);  // -1 on failure
    RegDataType GetDataType(const std::wstring& name);  // RegUnknown on failure
    // REG_SZ or REG_EXPAND_SZ (variables are not expanded), up to the first NUL. `value` is
    // emptied first, so it is empty after a failure.
    bool ReadString(const std::wstring& name, std::wstring& value);
    // ReadInteger, ReadLongLong and ReadFloat read straight into `value`: after a failure
    // because of a wrong type it may have been overwritten. ReadInteger needs a 4-byte
    // REG_DWORD, ReadLongLong an 8-byte REG_QWORD, ReadFloat an 8-byte REG_BINARY.
    bool ReadInteger(const std::wstring& name, int& value);
    bool ReadLongLong(const std::wstring& name, long long& value);
    // REG_DWORD; true when the number is not 0. `value` is written only on success.
    bool ReadBool(const std::wstring& name, bool& value);
    bool ReadFloat(const std::wstring& name, double& value);
    // REG_BINARY or an unmapped type into `buffer` of `bufferSize` bytes. `dataSize` is the
    // stored size (the size needed when the buffer is too small), then the bytes read.
    bool ReadBinaryData(const std::wstring& name, void* buffer, int bufferSize, int& dataSize);
    // The text up to its first NUL is stored, with one terminating NUL.
    bool WriteString(const std::wstring& name, const std::wstring& value);
    bool WriteExpandString(const std::wstring& name, const std::wstring& value);
    bool WriteInteger(const std::wstring& name, int value);
    bool WriteBool(const std::wstring& name, bool value);  // REG_DWORD 1 or 0
    bool WriteLongLong(const std::wstring& name, long long value);
    bool WriteFloat(const std::wstring& name, double value);  // the double's 8 bytes, REG_BINARY
    // A negative size, or a null `data` with a positive size, is refused.
    bool WriteBinaryData(const std::wstring& name, void* data, int size);
    bool DeleteValue(const std::wstring& name);
    // Fails when `newName` already exists or the old value is empty. The new value is written
    // before the old one is deleted, so a failure never loses the data.
    bool RenameValue(const std::wstring& oldName, std::wstring& newName);

    // Hives. LoadKey and UnLoadKey strip one leading backslash and always work under the root
    // key. The caller needs SeRestorePrivilege (load, unload, restore, replace) or
    // SeBackupPrivilege (save) enabled.
    bool LoadKey(const std::wstring& key, const std::wstring& fileName);
    bool UnLoadKey(const std::wstring& key);
    bool SaveKey(const std::wstring& key, const std::wstring& fileName);
    bool RestoreKey(const std::wstring& key, const std::wstring& fileName);
    bool ReplaceKey(const std::wstring& key, const std::wstring& fileName, const std::wstring& backupFileName);
    // Connects to the root key of `machineName`; on success that key becomes the object's own
    // root key. The previous root key is not closed, even one an earlier connect gave: it
    // passes to the caller (GetRootKey before connecting again), who closes it. The current
    // key stays open. When the system hands back the root key itself (a local connection
    // may), nothing changes hands.
    bool RegistryUtilsConnect(const std::wstring& machineName);

    // One-shot functions: a temporary object with `access`, under `root`. Reads open the key
    // read-only (only the view bits of `access` matter); writes and DelName open it with
    // creation, so `access` must allow writing. On a failed open the output is untouched.
    static bool GetValue(HKEY root, const std::wstring& key, const std::wstring& name, unsigned long& value,
                         unsigned long access);  // REG_DWORD; `value` written only on success
    static bool GetValue(HKEY root, const std::wstring& key, const std::wstring& name, int& value,
                         unsigned long access);  // as ReadInteger
    static bool GetValue(HKEY root, const std::wstring& key, const std::wstring& name, long long& value,
                         unsigned long access);  // as ReadLongLong
    static bool GetValue(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& value,
                         unsigned long access);
    static bool GetValue(HKEY root, const std::wstring& key, const std::wstring& name, void* buffer,
                         int bufferSize, int& dataSize, unsigned long access);
    static bool SetValue(HKEY root, const std::wstring& key, const std::wstring& name, const int& value,
                         unsigned long access);
    static bool SetValue(HKEY root, const std::wstring& key, const std::wstring& name,
                         const unsigned long& value, unsigned long access);
    static bool SetValue(HKEY root, const std::wstring& key, const std::wstring& name, const long long& value,
                         unsigned long access);
    static bool SetValue(HKEY root, const std::wstring& key, const std::wstring& name,
                         const std::wstring& value, unsigned long access);
    static bool SetValue(HKEY root, const std::wstring& key, const std::wstring& name, void* data, int size,
                         unsigned long access);
    static bool GetKeys(HKEY root, const std::wstring& key, std::vector<std::wstring>& list, unsigned long access);
    static bool GetNames(HKEY root, const std::wstring& key, std::vector<std::wstring>& list, unsigned long access);
    static bool DelName(HKEY root, const std::wstring& key, const std::wstring& name, unsigned long access);
    static bool DelKey(HKEY root, const std::wstring& key, unsigned long access);

    // Adds (true) or removes (false) the double quotes around the "ImagePath" of the
    // assistant service key under HKEY_LOCAL_MACHINE. Silent; does nothing when the key or
    // value cannot be read or the text cannot be written in the ANSI code page.
    // Printer-application logic, kept here for source compatibility; it lives with the
    // printer-vendor support.
    static void SetRegTezoServicePath(bool quote);

protected:
    // The current key when one is open and `relative`, else the root key.
    HKEY GetBaseKey(bool relative);
    void SetCurrentKey(HKEY key);  // replaces the field only; nothing is closed
    // CloseKey(), then `key` (now owned) becomes the current key with `path`.
    void ChangeKey(HKEY key, const std::wstring& path);
    // Opens `key` with the access mask; null when it cannot be opened. The caller closes it.
    HKEY GetKey(const std::wstring& key);
    // Reads the value into `buffer` of `size` bytes; `size` becomes the bytes read (or needed).
    bool GetData(const std::wstring& name, void* buffer, int& size, RegDataType& type);
    bool PutData(const std::wstring& name, void* data, int size, RegDataType type);

private:
    friend struct RegistryUtilsProbe;   // test access to the private helpers
    friend struct RegistryUtilsLayout;  // compile-time check of the field layout

    // Splits a root key name ("HKEY_LOCAL_MACHINE", any case) off `path`; without one, the
    // object's root key and the whole path (one leading backslash removed).
    HKEY FeathRootKey(std::wstring path, std::wstring& rest);

    void CopyFrom(const RegistryUtils& other, const char* operation) noexcept;
    // CloseKey(), then `key` (owned) becomes the current key with `path`; cannot fail.
    void TakeCurrentKey(HKEY key, std::wstring&& path) noexcept;

    // The root key and who closes it. A key taken with AdoptRootKey (a connected registry) is
    // closed when it is replaced and when the object goes; a borrowed key (SetRootKey) and a
    // predefined key are never closed. Both close an owned key first, unless it is the one
    // given again.
    void BorrowRootKey(HKEY key) noexcept;
    void AdoptRootKey(HKEY key) noexcept;
    // As AdoptRootKey, but the root key replaced is not closed (RegistryUtilsConnect).
    void ConnectRootKey(HKEY key) noexcept;
    void ReleaseRootKey() noexcept;

    // Callers keep these objects on their stack and in their own classes: the fields, their
    // types and their order are part of the binary interface (sizeof 80 on x64).
    HKEY rootKey_;
    HKEY currentKey_;
    bool lazyWrite_;
    std::wstring currentPath_;
    bool closeRootKey_;
    unsigned long access_;
    long lastResult_;
    bool deleteWithView_;
};

}  // namespace VxTolvar
