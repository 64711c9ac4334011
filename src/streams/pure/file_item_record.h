// The file-item record of the binary encoding, and the list of such records: portable, for any
// item type with the record's fields (SimpleFileItem, and plain structs in the tests).
//
// Record: IsFile (32-bit), BasePath and RelativeName (UTF-16 strings), FileSize (64-bit),
// Attributes, ScanResult, Reserved (32-bit each), CreationTime, LastAccessTime, LastWriteTime
// (each 32-bit low part, then 32-bit high part), Recurse (32-bit): 60 bytes plus twice the
// characters of the two strings. List: a 32-bit record count, then the records back to back.
#pragma once

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "streams/pure/binary_codec.h"

namespace VxTolvar {
namespace portable {

constexpr size_t kFileItemFixedBytes = 60;

// false, with nothing written, when a string is too long for the encoding.
template <typename Item>
bool EncodeFileItem(BinaryEncoder& out, const Item& item) {
    if (item.BasePath.size() > kMaxEncodedUnits || item.RelativeName.size() > kMaxEncodedUnits) {
        return false;
    }
    out.UInt32(static_cast<uint32_t>(item.IsFile));
    out.Utf16(item.BasePath);
    out.Utf16(item.RelativeName);
    out.UInt64(static_cast<uint64_t>(item.FileSize));
    out.UInt32(static_cast<uint32_t>(item.Attributes));
    out.UInt32(static_cast<uint32_t>(item.ScanResult));
    out.UInt32(static_cast<uint32_t>(item.Reserved));
    for (const auto* time : {&item.CreationTime, &item.LastAccessTime, &item.LastWriteTime}) {
        out.UInt32(static_cast<uint32_t>(time->dwLowDateTime));
        out.UInt32(static_cast<uint32_t>(time->dwHighDateTime));
    }
    out.UInt32(static_cast<uint32_t>(item.Recurse));
    return true;
}

// The record into `item`; IsFile and Recurse become 1 when stored non-zero, 0 otherwise.
// A truncated or damaged record (odd string length) gives false and leaves `item` alone.
template <typename Item>
bool DecodeFileItem(BinaryDecoder& in, Item& item) {
    Item read = item;
    uint32_t u = 0;
    uint64_t u64 = 0;
    if (!in.UInt32(u)) return false;
    read.IsFile = u != 0 ? 1 : 0;
    if (!in.Utf16(read.BasePath) || !in.Utf16(read.RelativeName)) return false;
    if (!in.UInt64(u64)) return false;
    read.FileSize = static_cast<decltype(read.FileSize)>(u64);
    if (!in.UInt32(u)) return false;
    read.Attributes = static_cast<decltype(read.Attributes)>(u);
    if (!in.UInt32(u)) return false;
    read.ScanResult = static_cast<decltype(read.ScanResult)>(static_cast<int32_t>(u));
    if (!in.UInt32(u)) return false;
    read.Reserved = static_cast<decltype(read.Reserved)>(u);
    for (auto* time : {&read.CreationTime, &read.LastAccessTime, &read.LastWriteTime}) {
        uint32_t low = 0, high = 0;
        if (!in.UInt32(low) || !in.UInt32(high)) return false;
        time->dwLowDateTime = low;
        time->dwHighDateTime = high;
    }
    if (!in.UInt32(u)) return false;
    read.Recurse = u != 0 ? 1 : 0;
    item = read;
    return true;
}

// A record of a list names an entry below its base folder: one without a relative name cannot
// come from a scan or name anything to open, so a list stops there (a zero-filled tail under a
// count that lies, say, ends at its first record instead of being read to the end).
template <typename Item>
bool CanBeListItem(const Item& item) {
    return !item.RelativeName.empty();
}

// Reads a list's count and records, handing each record to `take(Item&&)` as soon as it is
// read, so that what the reader holds grows only with the bytes that really arrived. false at
// the first record that is truncated, damaged or cannot be an item (the rest is not read).
template <typename Item, typename Take>
bool DecodeFileItemRecords(BinaryDecoder& in, Take take) {
    size_t count = 0;
    if (!in.Count(count)) return false;
    for (size_t i = 0; i < count; ++i) {
        Item item{};
        if (!DecodeFileItem(in, item) || !CanBeListItem(item)) return false;
        take(std::move(item));
    }
    return true;
}

// Appends the list's records to `out` only when every one of them was read.
template <typename Item>
bool DecodeFileItemList(BinaryDecoder& in, std::vector<Item>& out) {
    std::vector<Item> items;
    if (!DecodeFileItemRecords<Item>(in, [&](Item&& item) { items.push_back(std::move(item)); })) return false;
    out.insert(out.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    return true;
}

}  // namespace portable
}  // namespace VxTolvar
