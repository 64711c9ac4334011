// RegistryUtils: the one-shot functions. Each builds a temporary object with the caller's
// access mask under `root`, opens the key (read-only for reads, with creation for writes),
// does one thing and lets the object close the key again.
#include "tolvar/registry/registry_utils.h"

#include <string>
#include <vector>

namespace VxTolvar {

namespace {

// How OneShot reaches the key before the operation runs. ReadOnly fails on a missing key, Creating
// makes it, and Nothing leaves the object with its root key only, so the operation resolves the
// key text itself.
enum class Open { ReadOnly, Creating, Nothing };

// A failed open returns before `operation` runs, so the caller's output arguments stay as they
// were. The result does not tell a failed open from a failed operation, and the code kept by
// CheckResult goes away with the temporary object. `root` is only borrowed and stays the caller's
// to close.
template <typename Operation>
bool OneShot(HKEY root, const std::wstring& key, unsigned long access, Open open, Operation&& operation) {
    RegistryUtils registry(access);
    registry.SetRootKey(root);
    switch (open) {
        case Open::ReadOnly:
            // Only the view bits of `access` count here: OpenKeyReadOnly builds its own read
            // masks, so a caller passing KEY_ALL_ACCESS can still read a key that grants it no
            // write rights.
            if (!registry.OpenKeyReadOnly(key)) return false;
            break;
        case Open::Creating:
            // Here the whole of `access` is requested. An empty text opens the base key instead of
            // creating one.
            if (!registry.OpenKey(key, true)) return false;
            break;
        case Open::Nothing:
            break;
    }
    // The result is computed before `registry` is destroyed, so the key is still open while the
    // operation runs.
    return operation(registry);
}

}  // namespace

bool RegistryUtils::GetValue(HKEY root, const std::wstring& key, const std::wstring& name, unsigned long& value,
                             unsigned long access) {
    return OneShot(root, key, access, Open::ReadOnly, [&](RegistryUtils& registry) {
        DWORD number = 0;
        int size = sizeof(number);
        RegDataType type = RegUnknown;
        // The type and the size after the call are both checked: a value of another type, or one
        // that is not exactly 4 bytes long, is a failure and not a partly filled number.
        if (!registry.GetData(name, &number, size, type) || type != RegInteger || size != sizeof(number)) {
            return false;
        }
        value = number;  // written only on success
        return true;
    });
}

bool RegistryUtils::GetValue(HKEY root, const std::wstring& key, const std::wstring& name, int& value,
                             unsigned long access) {
    return OneShot(root, key, access, Open::ReadOnly,
                   [&](RegistryUtils& registry) { return registry.ReadInteger(name, value); });
}

bool RegistryUtils::GetValue(HKEY root, const std::wstring& key, const std::wstring& name, long long& value,
                             unsigned long access) {
    return OneShot(root, key, access, Open::ReadOnly,
                   [&](RegistryUtils& registry) { return registry.ReadLongLong(name, value); });
}

bool RegistryUtils::GetValue(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& value,
                             unsigned long access) {
    return OneShot(root, key, access, Open::ReadOnly,
                   [&](RegistryUtils& registry) { return registry.ReadString(name, value); });
}

bool RegistryUtils::GetValue(HKEY root, const std::wstring& key, const std::wstring& name, void* buffer,
                             int bufferSize, int& dataSize, unsigned long access) {
    return OneShot(root, key, access, Open::ReadOnly, [&](RegistryUtils& registry) {
        return registry.ReadBinaryData(name, buffer, bufferSize, dataSize);
    });
}

// The key is created before the value is written, so a write that fails can leave a new key
// without the value.
bool RegistryUtils::SetValue(HKEY root, const std::wstring& key, const std::wstring& name, const int& value,
                             unsigned long access) {
    return OneShot(root, key, access, Open::Creating,
                   [&](RegistryUtils& registry) { return registry.WriteInteger(name, value); });
}

bool RegistryUtils::SetValue(HKEY root, const std::wstring& key, const std::wstring& name,
                             const unsigned long& value, unsigned long access) {
    return OneShot(root, key, access, Open::Creating, [&](RegistryUtils& registry) {
        // DWORD is unsigned long on Windows, so the copy loses nothing, and the 4 bytes written
        // are the size the matching GetValue insists on.
        DWORD number = value;
        return registry.PutData(name, &number, sizeof(number), RegInteger);
    });
}

bool RegistryUtils::SetValue(HKEY root, const std::wstring& key, const std::wstring& name, const long long& value,
                             unsigned long access) {
    return OneShot(root, key, access, Open::Creating,
                   [&](RegistryUtils& registry) { return registry.WriteLongLong(name, value); });
}

bool RegistryUtils::SetValue(HKEY root, const std::wstring& key, const std::wstring& name,
                             const std::wstring& value, unsigned long access) {
    return OneShot(root, key, access, Open::Creating,
                   [&](RegistryUtils& registry) { return registry.WriteString(name, value); });
}

bool RegistryUtils::SetValue(HKEY root, const std::wstring& key, const std::wstring& name, void* data, int size,
                             unsigned long access) {
    return OneShot(root, key, access, Open::Creating,
                   [&](RegistryUtils& registry) { return registry.WriteBinaryData(name, data, size); });
}

// GetKeyNames swaps the list in only once it is complete, so after a failure `list` keeps its old
// contents. IsRegKeyExist relies on this: it ignores the result and searches a list that is then
// still empty.
bool RegistryUtils::GetKeys(HKEY root, const std::wstring& key, std::vector<std::wstring>& list,
                            unsigned long access) {
    return OneShot(root, key, access, Open::ReadOnly,
                   [&](RegistryUtils& registry) { return registry.GetKeyNames(list); });
}

bool RegistryUtils::GetNames(HKEY root, const std::wstring& key, std::vector<std::wstring>& list,
                             unsigned long access) {
    return OneShot(root, key, access, Open::ReadOnly,
                   [&](RegistryUtils& registry) { return registry.GetValueNames(list); });
}

// Removing a value needs KEY_SET_VALUE, which none of the masks of OpenKeyReadOnly holds, so the
// key is opened with the caller's own mask.
bool RegistryUtils::DelName(HKEY root, const std::wstring& key, const std::wstring& name, unsigned long access) {
    return OneShot(root, key, access, Open::Creating,
                   [&](RegistryUtils& registry) { return registry.DeleteValue(name); });
}

// No key is opened first because DeleteKey resolves the text again: with A\B already current, the
// relative text A\B would lead to A\B\A\B. Without a current key it falls under `root`, and an
// empty text is refused there.
bool RegistryUtils::DelKey(HKEY root, const std::wstring& key, unsigned long access) {
    return OneShot(root, key, access, Open::Nothing, [&](RegistryUtils& registry) { return registry.DeleteKey(key); });
}

}  // namespace VxTolvar
