// The library's binary value encoding on any Stream: StreamWriter and StreamReader, and the
// container conversions to and from byte strings.
//
// Integers are big-endian; a narrow string is a 32-bit byte count and the bytes (embedded NULs
// kept); a wide string a 32-bit byte count (2 x characters) and UTF-16BE code units; a float
// the "%f" text of its value as a narrow string; a FILETIME its low then its high 32 bits;
// vectors and maps a 32-bit count, then the elements (maps in ascending key order, key then
// value). A wide string of 0x40000000 characters or more, or a narrow one of 2^31 bytes or
// more, is not written at all (counts are read back as signed 32-bit numbers).
//
// Reading is bounded by the bytes the stream really holds: counts and lengths are never
// trusted for an allocation. A value the stream cannot supply in full gives the empty result
// (0, "", nothing appended); a short read is logged "read buffer error!".
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "tolvar/export.h"
#include "tolvar/streams/stream.h"

namespace VxTolvar {

class TOLVAR_API StreamWriter {
public:
    explicit StreamWriter(Stream& stream) : stream_(stream) {}
    StreamWriter(const StreamWriter&) = default;
    virtual ~StreamWriter();

    void WriteString(const std::string& value);
    void WriteWString(const std::wstring& value);
    void WriteInt32(const int& value);
    void WriteUInt32(const unsigned int& value);
    void WriteInt64(const long long& value);
    void WriteUInt64(const unsigned long long& value);
    void WriteFloat(const float& value);
    void WriteIntVector(const std::vector<int>& values);
    void WriteIntVector(const std::vector<unsigned int>& values);
    void WriteStringVector(const std::vector<std::string>& values);
    void WriteStringVector(const std::vector<std::wstring>& values);
    void WriteStringMap(const std::map<std::string, std::string>& values);
    void WriteStringMap(const std::map<std::wstring, std::wstring>& values);
    void WriteFileTime(const FILETIME& value);

private:
    friend struct BinaryStreamLayout;  // compile-time check of the field layout
    Stream& stream_;
};

class TOLVAR_API StreamReader {
public:
    explicit StreamReader(Stream& stream) : stream_(stream) {}
    StreamReader(const StreamReader&) = default;
    virtual ~StreamReader();

    // A count below 1 reads as "".
    std::string ReadString();
    // An odd byte count logs "stream error" and gives "" without consuming the bytes.
    std::wstring ReadWString();
    int ReadInt32();
    unsigned int ReadUInt32();
    long long ReadInt64();
    unsigned long long ReadUInt64();
    // StringToFloatDef of the stored text: 0.0 (logged "The retVal is invalid.") when no
    // number can be read.
    float ReadFloat();
    // These append (maps: map[key] = value, a later duplicate winning) once the whole
    // container has been read; a damaged or truncated one leaves the container as it was.
    void ReadIntVector(std::vector<int>& values);
    void ReadIntVector(std::vector<unsigned int>& values);
    void ReadStringVector(std::vector<std::string>& values);
    void ReadStringVector(std::vector<std::wstring>& values);
    void ReadStringMap(std::map<std::string, std::string>& values);
    void ReadStringMap(std::map<std::wstring, std::wstring>& values);
    FILETIME ReadFileTime();

private:
    friend struct BinaryStreamLayout;  // compile-time check of the field layout
    Stream& stream_;
};

// The bytes WriteStringVector / WriteStringMap produce (a byte string, not text), and back.
// A damaged byte string gives an empty result.
TOLVAR_API std::string SerializeStringVector(const std::vector<std::string>& values);
TOLVAR_API std::string SerializeWStringVector(const std::vector<std::wstring>& values);
TOLVAR_API std::string SerializeStringMap(const std::map<std::string, std::string>& values);
TOLVAR_API std::string SerializeWStringMap(const std::map<std::wstring, std::wstring>& values);
TOLVAR_API std::vector<std::string> UnSerializeStringVector(std::string bytes);
TOLVAR_API std::vector<std::wstring> UnSerializeWStringVector(std::string bytes);
TOLVAR_API std::map<std::string, std::string> UnSerializeStringMap(std::string bytes);
TOLVAR_API std::map<std::wstring, std::wstring> UnSerializeWStringMap(std::string bytes);

}  // namespace VxTolvar
