#include "tolvar/streams/memory_stream.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "core/layout_check.h"
#include "core/log.h"
#include "streams/memory_stream_internal.h"
#include "streams/pure/memory_rules.h"

namespace VxTolvar {
namespace {

// c_str() of an attached buffer that its content fills to the end: a terminated copy, kept per
// stream until its next such call or its end. Kept here rather than in the object, whose
// layout callers compile against. Never destroyed, so that a stream of static lifetime may
// still end after them.
std::mutex& TerminatedCopiesLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::unordered_map<const void*, std::string>& TerminatedCopies() {
    static auto* copies = new std::unordered_map<const void*, std::string>;
    return *copies;
}
const char* TerminatedCopy(const void* stream, const char* bytes, size_t size) {
    std::lock_guard<std::mutex> hold(TerminatedCopiesLock());
    std::string& copy = TerminatedCopies()[stream];
    copy.assign(bytes, size);
    return copy.c_str();
}
void DropTerminatedCopy(const void* stream) noexcept {
    std::lock_guard<std::mutex> hold(TerminatedCopiesLock());
    TerminatedCopies().erase(stream);
}

constexpr char kCtorOp[] = "VxTolvar::MemoryrStream::MemoryrStream";
constexpr char kAssignOp[] = "VxTolvar::MemoryrStream::Assign";
constexpr char kAppendOp[] = "VxTolvar::MemoryrStream::Append";
// Write and SetSize log under this name too when an attached buffer stands in the way, so the
// message does not prove that SetCapacity was called.
constexpr char kSetCapacityOp[] = "VxTolvar::MemoryrStream::SetCapacity";
constexpr char kReallocOp[] = "VxTolvar::MemoryrStream::Realloc";
constexpr unsigned int kCreateMode = 0xFFFF;
constexpr unsigned int kReadNoShareMode = 0;

// Blocks move by allocate, copy the content, release: cheaper than realloc under Wine, whose
// reallocation of large blocks copies more slowly, and it copies only the content.
memory_stream_internal::Allocator g_allocator = {&std::malloc, &std::free};

// Copies `n` bytes that may overlap. The binary encoding moves mostly values and short strings
// of up to 16 bytes, for which a library call costs more than the copy: those are moved inline,
// as the first and the last 4 or 8 bytes (overlapping), every load before the first store.
inline void MoveBytes(void* to, const void* from, size_t n) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, in, 8);
        std::memcpy(&tail, in + n - 8, 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, in, 4);
        std::memcpy(&tail, in + n - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + n - 4, &tail, 4);
    } else {
        std::memmove(to, from, n);
    }
}

}  // namespace

namespace memory_stream_internal {
// The functions are shared by all streams and changed without a lock. A block is released by
// whatever function is installed at that time, so a replacement must accept blocks allocated
// before the switch, and null, since the first allocation of a stream releases a null memory_.
Allocator SetAllocator(Allocator allocator) {
    Allocator previous = g_allocator;
    g_allocator.allocate = allocator.allocate ? allocator.allocate : &std::malloc;
    g_allocator.release = allocator.release ? allocator.release : &std::free;
    return previous;
}
}  // namespace memory_stream_internal

// ---- construction ---------------------------------------------------------------------------
MemoryrStream::MemoryrStream() { InitVars(); }

// Starts with that many zero bytes and position 0. A size that turns negative in the signed
// conversion is ignored by SetSize, leaving an empty stream.
MemoryrStream::MemoryrStream(unsigned long long size) {
    InitVars();
    SetSize(static_cast<long long>(size));
}

MemoryrStream::MemoryrStream(char* buffer, int length, bool attach) {
    InitVars();
    if (!buffer || length < 1) {
        LogError(kCtorOp, "invalid argument!");
        return;
    }
    // Attaching copies nothing: the whole buffer counts as content at once, and it must outlive
    // the stream, which does not free it.
    if (attach) {
        memory_ = buffer;
        size_ = capacity_ = attachedLength_ = length;
        return;
    }
    if (Write(buffer, static_cast<unsigned int>(length)) < static_cast<unsigned int>(length)) {
        LogError(kCtorOp, "stream write error!");
    }
    // The copying path rewinds, so reading starts at the first byte, as it does for an attached
    // buffer.
    position_ = 0;
}

// Unlike the constructor with the attach flag, this one leaves the position behind the copied
// bytes; a reader has to seek to 0 first.
MemoryrStream::MemoryrStream(const char* data, int length) {
    InitVars();
    if (data && length >= 1 && Write(data, static_cast<unsigned int>(length)) < static_cast<unsigned int>(length)) {
        LogError(kCtorOp, "stream write error!");
    }
}

MemoryrStream::MemoryrStream(const char* text) {
    InitVars();
    const int length = SafeStrlen(text);
    if (length > 0 && Write(text, static_cast<unsigned int>(length)) < static_cast<unsigned int>(length)) {
        LogError(kCtorOp, "stream write error!");
    }
}

// The copy gets a block of its own even when the other stream is attached, and its position ends
// up behind the content instead of following the other's.
MemoryrStream::MemoryrStream(MemoryrStream& other) : Stream(other) {
    InitVars();
    if (other.memory_ && other.size_ > 0) AppendBytes(other.memory_, other.size_, kCtorOp);
}

MemoryrStream::~MemoryrStream() {
    SetCapacity(0);
    SetSize(0);
    Seek(0, SeekBegin);
    if (attachedLength_ > 0) DropTerminatedCopy(this);
}

void MemoryrStream::InitVars() {
    memory_ = nullptr;
    size_ = 0;
    position_ = 0;
    capacity_ = 0;
    attachedLength_ = 0;
}

int MemoryrStream::SafeStrlen(const char* text) {
    if (!text) return 0;
    const size_t length = std::strlen(text);
    return length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

void MemoryrStream::SetPointer(char* memory, long long) {
    if (memory) memory_ = memory;
}

// Tells whether a pointer leads into the current block, so that callers can save the bytes before
// the block moves or is freed. Addresses are compared as integers because ordering pointers to
// unrelated objects is unspecified. The two terminator bytes count as inside: capacity 16 covers
// offsets 0 to 17.
bool MemoryrStream::Owns(const void* p) const {
    if (!memory_ || !p) return false;
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto begin = reinterpret_cast<uintptr_t>(memory_);
    const long long length = attachedLength_ > 0 ? attachedLength_ : capacity_ + 2;
    return at >= begin && at - begin < static_cast<uintptr_t>(length);
}

// ---- block management -----------------------------------------------------------------------
char* MemoryrStream::Realloc(long long& capacity) {
    const long long rounded = portable::RequestedCapacity(capacity, size_);
    if (rounded < 0) {
        LogError(kReallocOp, "Realloc Failed!");
        return nullptr;
    }
    // The caller gets the adjusted capacity back even if the allocation then fails. SetCapacity
    // needs this to tell the two null results apart: with 0 the block was released on purpose,
    // with another value nothing was changed.
    capacity = rounded;
    if (rounded == capacity_) return memory_;
    if (rounded == 0) {
        g_allocator.release(memory_);
        memory_ = nullptr;
        return nullptr;
    }
    // On failure the old block stays as it was.
    char* block = static_cast<char*>(g_allocator.allocate(static_cast<size_t>(rounded) + 2));
    if (!block) {
        LogError(kReallocOp, "Realloc Failed!");
        return nullptr;
    }
    // A smaller block keeps the leading bytes of the content.
    const long long keep = size_ < rounded ? size_ : rounded;
    if (memory_ && keep > 0) std::memcpy(block, memory_, static_cast<size_t>(keep));
    // The old block goes only after the copy. From here the caller must store the returned block
    // and capacity, since capacity_ still has the old value.
    g_allocator.release(memory_);
    memory_ = nullptr;
    return block;
}

void MemoryrStream::SetCapacity(long long capacity) {
    if (attachedLength_ > 0) {
        LogError(kSetCapacityOp, "Can not set capacity!");
        return;
    }
    long long requested = capacity;
    char* block = Realloc(requested);
    if (!block && requested != 0) return;  // refused or not allocated: nothing changes
    memory_ = block;
    capacity_ = requested;
    // Keeps size_ within capacity_: cutting 100 bytes of content to a capacity of 40 leaves the
    // first 40.
    if (size_ > capacity_) size_ = capacity_;
}

// Grows only, and leaves size_ alone. Callers must rule out an attached buffer before asking for
// more than capacity_, because the old block is released here. On failure the old block, content
// and capacity remain.
bool MemoryrStream::Reserve(long long needed) {
    if (needed <= capacity_) return true;
    const long long capacity = portable::GrowthCapacity(needed, capacity_);
    char* block = capacity < 0 ? nullptr : static_cast<char*>(g_allocator.allocate(static_cast<size_t>(capacity) + 2));
    if (!block) {
        LogError(kReallocOp, "Realloc Failed!");
        return false;
    }
    if (memory_ && size_ > 0) std::memcpy(block, memory_, static_cast<size_t>(size_));
    g_allocator.release(memory_);
    memory_ = block;
    capacity_ = capacity;
    return true;
}

void MemoryrStream::Clear() {
    SetCapacity(0);
    SetSize(0);
    Seek(0, SeekBegin);
}

// ---- stream operations ----------------------------------------------------------------------
unsigned int MemoryrStream::Read(void* buffer, unsigned int count) {
    if (!buffer || position_ < 0 || position_ >= size_) return 0;
    const long long left = size_ - position_;
    const unsigned int n = left < count ? static_cast<unsigned int>(left) : count;
    MoveBytes(buffer, memory_ + position_, n);
    position_ += n;
    return n;
}

unsigned int MemoryrStream::Write(const void* buffer, unsigned int count) {
    if (!buffer) return 0;
    const long long end = portable::WriteEnd(position_, count);
    if (end < 0) return 0;
    const char* source = static_cast<const char*>(buffer);
    if (end > size_) {
        if (end > capacity_) {
            if (attachedLength_ > 0) {
                LogError(kSetCapacityOp, "Can not set capacity!");
                return 0;
            }
            // The bytes may come from this very block: find them again after it moves.
            const bool inside = Owns(source);
            const long long offset = inside ? source - memory_ : 0;
            if (!Reserve(end)) return 0;
            if (inside) source = memory_ + offset;
        }
        if (position_ > size_ && attachedLength_ == 0) std::memset(memory_ + size_, 0, static_cast<size_t>(position_ - size_));
        size_ = end;
    }
    MoveBytes(memory_ + position_, source, count);
    position_ = end;
    return count;
}

// The target is not limited to the content, so it can pass the end or be negative. Overflow
// returns -1 and keeps the old position; an unknown origin just reports the current one.
long long MemoryrStream::Seek(long long offset, SeekOrigin origin) {
    long long target = position_;
    switch (origin) {
        case SeekBegin:
            target = offset;
            break;
        case SeekCurrent:
            if (__builtin_add_overflow(position_, offset, &target)) return -1;
            break;
        case SeekEnd:
            if (__builtin_add_overflow(size_, offset, &target)) return -1;
            break;
        default:
            break;
    }
    position_ = target;
    return position_;
}

void MemoryrStream::SetSize(long long newSize) {
    if (newSize < 0) return;
    const long long remembered = position_;
    if (attachedLength_ > 0) {
        LogError(kSetCapacityOp, "Can not set capacity!");
        if (newSize > attachedLength_) return;  // the caller's buffer cannot grow
        size_ = newSize;
    } else if (newSize > capacity_) {
        // A failed growth leaves size and position as they were. There is no return value, so
        // callers such as Fill compare size_ afterwards.
        if (!Reserve(newSize)) return;
        std::memset(memory_ + size_, 0, static_cast<size_t>(newSize - size_));
        size_ = newSize;
    } else if (newSize <= size_) {
        SetCapacity(newSize);  // shrinks (or, at the present size, trims) the block
        // Set separately, so the content shrinks even if no smaller block could be allocated.
        size_ = newSize;
    } else {
        // Bytes between size_ and capacity_ are leftovers or were never set, so they are cleared
        // before they become content.
        std::memset(memory_ + size_, 0, static_cast<size_t>(newSize - size_));
        size_ = newSize;
    }
    if (static_cast<int32_t>(remembered) > newSize) position_ = newSize;
}

// ---- whole-content transfer -----------------------------------------------------------------
void MemoryrStream::SaveToStream(Stream& target) {
    // WriteBuffer takes a 32-bit count, so large content goes out in pieces of 1 GiB: 2.5 GiB
    // takes three calls. The position is neither used nor moved.
    constexpr long long kChunk = 0x40000000;
    for (long long done = 0; done < size_;) {
        const long long n = size_ - done < kChunk ? size_ - done : kChunk;
        target.WriteBuffer(memory_ + done, static_cast<unsigned int>(n));
        done += n;
    }
}

void MemoryrStream::SaveToFile(const std::string& path) {
    FileStream file(path, kCreateMode);
    SaveToStream(file);
}
void MemoryrStream::SaveToFile(const std::wstring& path) {
    FileStream file(path, kCreateMode);
    SaveToStream(file);
}

void MemoryrStream::LoadFromStream(Stream& source) {
    Clear();
    // One block for the whole source, when its size is known, instead of growing on the way.
    const long long size = source.Size();
    // Only a head start: if it fails, the stream is still empty and the copy goes on, growing as
    // it writes.
    if (attachedLength_ == 0 && size > 0 && size <= portable::kMaxContentEnd) Reserve(size);
    CopyFrom(source, 0);
}

void MemoryrStream::LoadFromFile(const std::string& path) {
    FileStream file(path, kReadNoShareMode);
    LoadFromStream(file);
}
void MemoryrStream::LoadFromFile(const std::wstring& path) {
    FileStream file(path, kReadNoShareMode);
    LoadFromStream(file);
}

// ---- text operations ------------------------------------------------------------------------
MemoryrStream& MemoryrStream::AppendBytes(const char* data, long long length, const char* operation) {
    // Writes at the current position, so callers seek or clear first. The limit is tested on the
    // 64-bit length, before the cast could cut it to its low 32 bits. A failure is logged and the
    // stream returned as usual.
    if (length > portable::kMaxContentEnd ||
        Write(data, static_cast<unsigned int>(length)) < static_cast<unsigned int>(length)) {
        LogError(operation, "stream write error!");
    }
    return *this;
}

MemoryrStream& MemoryrStream::AssignBytes(const char* data, long long length, const char* operation) {
    // Clearing frees (or empties) this block: bytes that live in it are copied out first.
    std::string copy;
    if (Owns(data) && length > 0) {
        if (!Guarded(operation, false, [&] {
                copy.assign(data, static_cast<size_t>(length));
                return true;
            })) {
            LogError(operation, "stream write error!");
            return *this;
        }
        data = copy.data();
    }
    // An attached buffer stays attached and only its size drops to 0, so the new content must fit
    // its fixed length.
    Clear();
    if (data && length > 0) AppendBytes(data, length, operation);
    return *this;
}

MemoryrStream& MemoryrStream::Fill(char c, int count) {
    const long long start = size_;
    SetSize(size_ + count);
    // SetSize may have refused, so the bytes are filled only when the size really grew: from size
    // 5 with count 3, offsets 5 to 7.
    if (size_ == start + count) std::memset(memory_ + start, static_cast<unsigned char>(c), static_cast<size_t>(count));
    position_ = size_;
    return *this;
}

MemoryrStream& MemoryrStream::Assign(MemoryrStream& other) {
    if (&other == this) {
        position_ = size_;  // as after copying the content onto itself
        return *this;
    }
    return AssignBytes(other.memory_, other.memory_ ? other.size_ : 0, kAssignOp);
}

MemoryrStream& MemoryrStream::Assign(const char* data, int length) {
    return AssignBytes(data, data && length > 0 ? length : 0, kAssignOp);
}

MemoryrStream& MemoryrStream::Assign(const char* text) { return AssignBytes(text, SafeStrlen(text), kAssignOp); }

MemoryrStream& MemoryrStream::Assign(char c, int count) {
    Clear();
    if (count >= 1) Fill(c, count);
    return *this;
}

MemoryrStream& MemoryrStream::Append(MemoryrStream& other) {
    if (!other.memory_) return *this;
    const long long length = other.size_;  // read before this stream grows: it may be `other`
    Seek(0, SeekEnd);
    // Appending a stream to itself works because Write finds the source again after the block
    // moves: "ab" becomes "abab".
    if (length > 0) AppendBytes(other.memory_, length, kAppendOp);
    return *this;
}

MemoryrStream& MemoryrStream::Append(const char* data, int length) {
    if (!data || length < 1) return *this;
    Seek(0, SeekEnd);
    return AppendBytes(data, length, kAppendOp);
}

MemoryrStream& MemoryrStream::Append(const char* text) {
    const int length = SafeStrlen(text);
    if (length < 1) return *this;
    Seek(0, SeekEnd);
    return AppendBytes(text, length, kAppendOp);
}

MemoryrStream& MemoryrStream::Append(char c, int count) {
    if (count < 1) return *this;
    Seek(0, SeekEnd);
    return Fill(c, count);
}

int MemoryrStream::Compare(const char* text) {
    if (!text) return -1;
    // Empty text is settled before the content is looked at, so an empty stream equals "" but
    // sorts before any longer text.
    if (!*text) return size_ > 0 ? 1 : 0;
    if (size_ < 1 || !memory_) return -1;
    return portable::CompareContent(memory_, static_cast<size_t>(size_), text, std::strlen(text), false);
}

int MemoryrStream::CompareNoCase(const char* text) {
    if (!text) return -1;
    if (!*text) return size_ > 0 ? 1 : 0;
    if (size_ < 1 || !memory_) return -1;
    return portable::CompareContent(memory_, static_cast<size_t>(size_), text, std::strlen(text), true);
}

int MemoryrStream::Compare(MemoryrStream& other) {
    // The other side is tested first, which makes two empty streams equal.
    if (other.size_ < 1 || !other.memory_) return size_ > 0 ? 1 : 0;
    if (size_ < 1 || !memory_) return -1;
    return portable::CompareContent(memory_, static_cast<size_t>(size_), other.memory_,
                                    static_cast<size_t>(other.size_), false);
}

const char* MemoryrStream::c_str() {
    if (!memory_) return "";
    if (attachedLength_ == 0) {
        memory_[size_] = 0;
        memory_[size_ + 1] = 0;
        return memory_;
    }
    if (size_ < attachedLength_) {
        memory_[size_] = 0;
        if (size_ + 1 < attachedLength_) memory_[size_ + 1] = 0;
        return memory_;
    }
    // A full attached buffer has no room for the terminator.
    return Guarded("VxTolvar::MemoryrStream::c_str", "",
                   [&]() -> const char* { return TerminatedCopy(this, memory_, static_cast<size_t>(size_)); });
}

std::string MemoryrStream::ToString() {
    if (size_ < 1 || !memory_) return std::string();
    return Guarded("VxTolvar::MemoryrStream::ToString", std::string(),
                   [&] { return std::string(memory_, static_cast<size_t>(size_)); });
}

std::wstring MemoryrStream::ToWString() {
    if (size_ < 1 || !memory_) return std::wstring();
    return Guarded("VxTolvar::MemoryrStream::ToWString", std::wstring(),
                   [&] { return portable::BytesAsUtf16LE<wchar_t>(memory_, static_cast<size_t>(size_)); });
}

// ---- the binary layout callers were built against (x64) ----

struct MemoryStreamLayout {
    TOLVAR_LAYOUT_BEGIN
    // The virtual table pointer comes first.
    TOLVAR_FIELD(MemoryrStream, memory_, char*, 8);
    TOLVAR_FIELD(MemoryrStream, size_, long long, 16);
    TOLVAR_FIELD(MemoryrStream, position_, long long, 24);
    TOLVAR_FIELD(MemoryrStream, capacity_, long long, 32);
    TOLVAR_FIELD(MemoryrStream, attachedLength_, long long, 40);
    TOLVAR_SIZE(MemoryrStream, 48);
    TOLVAR_LAYOUT_END
};

}  // namespace VxTolvar
