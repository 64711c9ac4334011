// A process-list buffer as ZwQuerySystemInformation(SystemProcessInformation) writes it, field
// by field, little-endian: for the walk's tests and the fuzz target's seeds. Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "process/pure/process_list.h"

namespace process_list_test {

class ListBuffer {
public:
    explicit ListBuffer(std::size_t size) : bytes_(size, 0xCC) {}
    // An entry at `offset`: head zeroed, then the three fields read by the walk.
    ListBuffer& Entry(std::size_t offset, std::uint32_t next, std::uint64_t pid, std::uint64_t parent) {
        using namespace VxTolvar::portable;
        for (std::size_t i = 0; i < kProcessEntryHeadSize && offset + i < bytes_.size(); ++i) bytes_[offset + i] = 0;
        Put(offset + kProcessEntryNextOffset, next, 4);
        Put(offset + kProcessEntryPidOffset, pid, 8);
        Put(offset + kProcessEntryParentOffset, parent, 8);
        return *this;
    }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    void Put(std::size_t at, std::uint64_t value, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes && at + i < bytes_.size(); ++i) bytes_[at + i] = (value >> (8 * i)) & 0xFF;
    }
    std::vector<unsigned char> bytes_;
};

}  // namespace process_list_test
