// The memory stream (src/streams/memory_stream.cpp, built natively with the stand-ins of
// fuzz/native/) driven by a byte script of its operations, against a model kept here: after
// every step the content, the size and the position must be the model's, and each result must
// be what the model says (bytes read, the value of a seek, the sign of a comparison, c_str,
// the narrow and UTF-16 views). ASan sees any access outside the block or outside a caller's
// attached buffer (allocated to its exact length).
//
// Model: an owned stream is its content (bytes a size increase adds are zero); an attached one
// is the caller's buffer and a size, so bytes beyond the size stay what the buffer held.
//
// Script: byte 0 picks how the stream is made, then each operation is one byte (the operation)
// and its arguments. Sizes and positions stay below kLimit, except where the model says that
// the operation is refused, so the fuzzer never asks for gigabytes.
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_target.h"
#include "native/native_log.h"
#include "streams/pure/memory_rules.h"
#include "tolvar/streams/memory_stream.h"

using VxTolvar::MemoryrStream;
using VxTolvar::SeekBegin;
using VxTolvar::SeekCurrent;
using VxTolvar::SeekEnd;
using VxTolvar::SeekOrigin;

namespace {

// The stream's destructor is not virtual (as the class is documented): a final class lets the
// target own one through a pointer.
class TestedStream final : public MemoryrStream {
public:
    using MemoryrStream::MemoryrStream;
    explicit TestedStream(MemoryrStream& other) : MemoryrStream(other) {}
};

constexpr long long kLimit = 1 << 17;
constexpr long long kMaxEnd = 0xFFFFFFFFLL;

class Script {
public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned U16() { return Byte() | (Byte() << 8); }
    // Bytes of the script itself as data for a write.
    std::string Bytes(size_t n) {
        n = std::min(n, size_ - at_);
        std::string s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }
    // A position or offset: small numbers mostly, and the ends of the ranges.
    long long Offset() {
        static const long long kSpecial[] = {0, 1, -1, 8191, 8192, 8193, 70000, -70000, kMaxEnd, kMaxEnd + 1,
                                             0x7FFFFFFF, 0x80000000LL, -0x100000000LL, LLONG_MAX, LLONG_MIN, 1 << 16};
        const uint8_t pick = Byte();
        if (pick < 16) return kSpecial[pick];
        return static_cast<int16_t>(U16());
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

struct Model {
    bool attached = false;
    std::string buf;  // owned: the content; attached: the caller's whole buffer
    long long size = 0;
    long long pos = 0;

    std::string Content() const { return buf.substr(0, static_cast<size_t>(size)); }

    // What Write(data, n) returns; the model changes as the stream must.
    unsigned Write(const std::string& data) {
        const long long n = static_cast<long long>(data.size());
        if (n == 0 || pos < 0 || pos > kMaxEnd || pos + n > kMaxEnd) return 0;
        const long long end = pos + n;
        if (attached) {
            if (end > static_cast<long long>(buf.size())) return 0;
        } else if (end > size) {
            buf.resize(static_cast<size_t>(end), '\0');
        }
        if (end > size) size = end;
        buf.replace(static_cast<size_t>(pos), data.size(), data);
        pos = end;
        return static_cast<unsigned>(n);
    }
    // Whether the write would allocate more than the script allows (an owned stream growing).
    bool TooBig(long long n) const {
        return !attached && n > 0 && pos >= 0 && pos <= kMaxEnd && pos + n <= kMaxEnd && pos + n > kLimit;
    }
    void SetSize(long long n) {
        if (n < 0) return;
        const long long remembered = pos;
        if (attached) {
            if (n > static_cast<long long>(buf.size())) return;
            size = n;
        } else {
            buf.resize(static_cast<size_t>(n), '\0');
            size = n;
        }
        if (static_cast<int32_t>(remembered) > n) pos = n;
    }
    // The capacity a request gives (a multiple of 8192, or the size itself); the content is
    // cut to it.
    void SetCapacity(long long c) {
        if (attached || c < 0) return;
        const long long capacity = c == 0 || c == size ? c : (c + 8191) / 8192 * 8192;
        if (capacity < size) {
            buf.resize(static_cast<size_t>(capacity));
            size = capacity;
        }
    }
    void Clear() {
        SetCapacity(0);
        SetSize(0);
        pos = 0;
    }
    void Append(const std::string& data) {
        if (data.empty()) return;
        pos = size;
        Write(data);
    }
    void Fill(char c, long long count) {
        const long long start = size;
        SetSize(size + count);
        if (size == start + count) {
            for (long long i = start; i < size; ++i) buf[static_cast<size_t>(i)] = c;
        }
        pos = size;
    }
};

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The content followed by one zero byte against the text followed by its terminator.
int ModelCompare(const std::string& content, const std::string& text, bool fold) {
    auto f = [&](unsigned char c) { return fold && c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const std::string a = content + '\0';
    const std::string b = text + '\0';
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int x = f(static_cast<unsigned char>(a[i]));
        const int y = f(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Compare(text) and CompareNoCase(text) as documented: null -1, empty text 1 or 0, empty stream -1.
int ModelCompareText(const std::string& content, const char* text, bool fold) {
    if (!text) return -1;
    if (!*text) return content.empty() ? 0 : 1;
    if (content.empty()) return -1;
    return ModelCompare(content, text, fold);
}

std::u16string Utf16Le(const std::string& bytes) {
    std::u16string out;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const unsigned low = static_cast<unsigned char>(bytes[i]);
        const unsigned high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        out += static_cast<char16_t>(low | (high << 8));
    }
    return out;
}

void CheckState(MemoryrStream& s, Model& m) {
    FUZZ_CHECK(s.Seek(0, SeekCurrent) == m.pos);
    // Size() seeks to the end and back: the position is kept.
    FUZZ_CHECK(s.Size() == m.size);
    FUZZ_CHECK(s.Seek(0, SeekCurrent) == m.pos);
    FUZZ_CHECK(s.ToString() == m.Content());
    if (m.size > 0) FUZZ_CHECK(std::memcmp(s.Memory(), m.buf.data(), static_cast<size_t>(m.size)) == 0);
    if (m.attached) FUZZ_CHECK(std::memcmp(s.Memory(), m.buf.data(), m.buf.size()) == 0);
}

enum Op {
    kWrite, kRead, kSeek, kSetSize, kSetCapacity, kClear, kAssignData, kAssignFill, kAppendData, kAppendFill,
    kAssignSelf, kAppendSelf, kAssignText, kAppendText, kCompare, kCompareStream, kCStr, kViews, kWriteFromSelf,
    kAssignFromSelf, kAppendFromSelf, kNullArguments, kOps
};

void Step(Script& script, MemoryrStream& s, Model& m, const char* attachedBuffer) {
    const int op = script.Byte() % kOps;
    switch (op) {
        case kWrite: {
            const std::string data = script.Bytes(script.Byte());
            if (m.TooBig(static_cast<long long>(data.size()))) return;
            FUZZ_CHECK(s.Write(data.data(), static_cast<unsigned>(data.size())) == m.Write(data));
            break;
        }
        case kRead: {
            const unsigned count = script.U16();
            std::unique_ptr<char[]> out(new char[count ? count : 1]);
            const unsigned got = s.Read(out.get(), count);
            long long expect = 0;
            if (m.pos >= 0 && m.pos < m.size) expect = std::min<long long>(count, m.size - m.pos);
            FUZZ_CHECK(got == expect);
            if (got) FUZZ_CHECK(std::memcmp(out.get(), m.buf.data() + m.pos, got) == 0);
            m.pos += got;
            break;
        }
        case kSeek: {
            const long long offset = script.Offset();
            const int origin = script.Byte() % 4;
            long long expect = m.pos;
            bool overflow = false;
            if (origin == SeekBegin) expect = offset;
            if (origin == SeekCurrent) overflow = __builtin_add_overflow(m.pos, offset, &expect);
            if (origin == SeekEnd) overflow = __builtin_add_overflow(m.size, offset, &expect);
            const long long result = s.Seek(offset, static_cast<SeekOrigin>(origin));
            if (overflow) {
                FUZZ_CHECK(result == -1);
            } else {
                FUZZ_CHECK(result == expect);
                m.pos = expect;
            }
            break;
        }
        case kSetSize: {
            const long long n = script.Offset();
            if (!m.attached && n > kLimit) return;
            s.SetSize(n);
            m.SetSize(n);
            break;
        }
        case kSetCapacity: {
            const long long c = script.Offset();
            if (!m.attached && c > kLimit) return;
            tolvar_fuzz::LogLines().clear();
            s.SetCapacity(c);
            m.SetCapacity(c);
            if (m.attached) FUZZ_CHECK(tolvar_fuzz::LogLines().size() == 1);
            break;
        }
        case kClear:
            s.Clear();
            m.Clear();
            break;
        case kAssignData: {
            const std::string data = script.Bytes(script.Byte());
            s.Assign(data.data(), static_cast<int>(data.size()));
            m.Clear();
            m.Write(data);
            break;
        }
        case kAssignFill: {
            const char c = static_cast<char>(script.Byte());
            const int count = static_cast<int16_t>(script.U16());
            s.Assign(c, count);
            m.Clear();
            if (count >= 1) m.Fill(c, count);
            break;
        }
        case kAppendData: {
            const std::string data = script.Bytes(script.Byte());
            if (!m.attached && m.size + static_cast<long long>(data.size()) > kLimit) return;
            s.Append(data.data(), static_cast<int>(data.size()));
            m.Append(data);
            break;
        }
        case kAppendFill: {
            const char c = static_cast<char>(script.Byte());
            const int count = static_cast<int16_t>(script.U16());
            if (!m.attached && m.size + count > kLimit) return;
            s.Append(c, count);
            if (count >= 1) {
                m.pos = m.size;
                m.Fill(c, count);
            }
            break;
        }
        case kAssignSelf:
            s.Assign(s);
            m.pos = m.size;
            break;
        case kAppendSelf: {
            if (!m.attached && 2 * m.size > kLimit) return;
            const long long before = m.pos;
            const bool hadBlock = s.Memory() != nullptr;
            s.Append(s);
            if (hadBlock) m.Append(m.Content()), m.pos = m.size;
            // An empty stream with a block moves to its end (0); without one nothing happens.
            if (m.Content().empty()) m.pos = hadBlock ? m.size : before;
            break;
        }
        case kAssignText:
        case kAppendText: {
            const std::string data = script.Bytes(script.Byte());  // may hold NULs: the text ends at the first
            const std::string text = data.substr(0, data.find('\0'));
            if (op == kAssignText) {
                s.Assign(data.c_str());
                m.Clear();
                m.Write(text);
            } else {
                if (!m.attached && m.size + static_cast<long long>(text.size()) > kLimit) return;
                s.Append(data.c_str());
                m.Append(text);
            }
            break;
        }
        case kCompare: {
            const std::string data = script.Bytes(script.Byte());
            const bool fold = script.Byte() & 1;
            const int got = fold ? s.CompareNoCase(data.c_str()) : s.Compare(data.c_str());
            FUZZ_CHECK(Sign(got) == ModelCompareText(m.Content(), data.c_str(), fold));
            FUZZ_CHECK(s.Compare(static_cast<const char*>(nullptr)) == -1);
            break;
        }
        case kCompareStream: {
            const std::string data = script.Bytes(script.Byte());
            MemoryrStream other(data.data(), static_cast<int>(data.size()));
            int expect;
            if (data.empty()) expect = m.size > 0 ? 1 : 0;
            else if (m.size == 0) expect = -1;
            else expect = ModelCompare(m.Content(), data, false);
            FUZZ_CHECK(Sign(s.Compare(other)) == expect);
            FUZZ_CHECK(s.Compare(s) == 0);
            break;
        }
        case kCStr: {
            const bool hadBlock = s.Memory() != nullptr;
            const char* text = s.c_str();
            FUZZ_CHECK(text != nullptr);
            if (!hadBlock) {
                FUZZ_CHECK(m.size == 0 && *text == '\0');
                break;
            }
            FUZZ_CHECK(std::memcmp(text, m.buf.data(), static_cast<size_t>(m.size)) == 0);
            FUZZ_CHECK(text[m.size] == '\0');
            // An attached buffer gets its terminators only where they fit, inside the buffer.
            if (m.attached) {
                const long long length = static_cast<long long>(m.buf.size());
                if (m.size < length) m.buf[static_cast<size_t>(m.size)] = '\0';
                if (m.size + 1 < length) m.buf[static_cast<size_t>(m.size + 1)] = '\0';
                FUZZ_CHECK(s.Memory() == attachedBuffer);
            } else {
                FUZZ_CHECK(text[m.size + 1] == '\0');
            }
            break;
        }
        case kViews: {
            const std::wstring wide = s.ToWString();
            const std::u16string expect = Utf16Le(m.Content());
            FUZZ_CHECK(wide.size() == expect.size());
            for (size_t i = 0; i < wide.size(); ++i) FUZZ_CHECK(static_cast<char16_t>(wide[i]) == expect[i]);
            break;
        }
        case kWriteFromSelf:
        case kAssignFromSelf:
        case kAppendFromSelf: {
            // Bytes that live in the stream's own block, which the operation may move or free.
            if (m.size == 0 || !s.Memory()) return;
            const long long from = script.U16() % m.size;
            const long long n = 1 + script.U16() % (m.size - from);
            const std::string bytes = m.buf.substr(static_cast<size_t>(from), static_cast<size_t>(n));
            const char* inside = s.Memory() + from;
            if (op == kWriteFromSelf) {
                if (m.TooBig(n)) return;
                FUZZ_CHECK(s.Write(inside, static_cast<unsigned>(n)) == m.Write(bytes));
            } else if (op == kAssignFromSelf) {
                s.Assign(inside, static_cast<int>(n));
                m.Clear();
                m.Write(bytes);
            } else {
                if (!m.attached && m.size + n > kLimit) return;
                s.Append(inside, static_cast<int>(n));
                m.Append(bytes);
            }
            break;
        }
        case kNullArguments: {
            char byte = 0;
            FUZZ_CHECK(s.Write(nullptr, 5) == 0);
            FUZZ_CHECK(s.Read(nullptr, 5) == 0);
            FUZZ_CHECK(s.Write(&byte, 0) == 0);
            s.Append(static_cast<const char*>(nullptr), 3);
            s.Append('x', 0);
            s.Append('x', -4);
            s.SetSize(-1);
            break;
        }
        default:
            break;
    }
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    auto seed = [&](std::initializer_list<int> bytes) {
        std::string s;
        for (int b : bytes) s += static_cast<char>(b);
        seeds.Add(s);
    };
    // Owned: write, seek back, read, grow past a capacity step, shrink, append, compare.
    seed({0, kWrite, 3, 'a', 'b', 'c', kSeek, 0, 0, kRead, 2, 0, kSetSize, 6, kAppendFill, 'y', 2, 0, kCStr,
          kCompare, 3, 'a', 'b', 'c', 0, kCompare, 3, 'A', 'B', 'C', 1, kViews});
    seed({0, kAssignFill, 'x', 0xFF, 0x20, kAppendData, 4, 'q', 'r', 's', 't', kSetSize, 5, kSetCapacity, 8,
          kWriteFromSelf, 0, 0, 0xFF, 0x1F, kAppendSelf, kAssignSelf, kSeek, 6, 2, kRead, 0xFF, 0xFF});
    seed({1, 0x10, 0x27, kSeek, 4, 0, kWrite, 1, 'z', kSetSize, 8, kSetSize, 9, kClear, kAppendSelf, kCStr});
    seed({2, 5, 'h', 'e', 'l', 'l', 'o', kSeek, 0x20, 0x00, 0, kWrite, 2, 'x', 'y', kViews, kCompareStream, 5, 'h',
          'e', 'l', 'l', 'p', kAssignFromSelf, 1, 0, 2, 0, kAppendFromSelf, 0, 0, 1, 0});
    // Attached to a caller's buffer: writes that fit, that do not, c_str at the end, resizing.
    seed({3, 10, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', kRead, 4, 0, kWrite, 6, 'a', 'b', 'c', 'd', 'e',
          'f', kWrite, 1, 'g', kCStr, kSetSize, 4, kCStr, kSetSize, 10, kAppendFill, 'k', 1, 0, kSetCapacity, 1});
    seed({3, 4, 'a', 'b', 'c', 'd', kCStr, kClear, kAssignFill, 'z', 3, 0, kAppendSelf, kAssignText, 3, 'x', 0, 'y',
          kNullArguments});
    seed({4, 6, 'a', 'b', 'c', 0, 'd', 'e', kWrite, 3, '1', '2', '3', kCompareStream, 0, kCompare, 0, 0});
    seed({5, 3, 'a', 'b', 'c', kAppendSelf, kAppendText, 4, 'x', 'y', 0, 'z'});
    // The ends of the ranges: positions near 2^32, overflowing seeks, negative positions.
    seed({0, kWrite, 1, 'a', kSeek, 8, 0, kWrite, 4, 'w', 'x', 'y', 'z', kSeek, 13, 1, kSeek, 13, 1, kRead, 1, 0,
          kWrite, 1, 'n', kSeek, 14, 2, kSeek, 2, 0, kWrite, 1, 'm', kSetSize, 2, kSeek, 11, 0, kSetSize, 1});
    seed({0, kSeek, 9, 0, kWrite, 2, 'a', 'b', kSeek, 12, 0, kSetSize, 3, kSeek, 7, 0, kSetSize, 4});
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size == 0 || size > 8192) return;
    Script script(data, size);
    Model m;
    std::unique_ptr<TestedStream> s;
    std::unique_ptr<char[]> attached;
    const int make = script.Byte() % 6;
    switch (make) {
        case 0:
            s.reset(new TestedStream());
            break;
        case 1: {
            const unsigned n = script.U16();
            s.reset(new TestedStream(static_cast<unsigned long long>(n)));
            m.buf.assign(n, '\0');
            m.size = n;
            break;
        }
        case 2: {
            const std::string bytes = script.Bytes(script.Byte());
            s.reset(new TestedStream(bytes.data(), static_cast<int>(bytes.size())));
            m.Write(bytes);
            break;
        }
        case 3:
        case 4: {
            // A caller's buffer of exactly its length; attached, or copied into an owned block.
            const std::string bytes = script.Bytes(script.Byte());
            attached.reset(new char[bytes.size() ? bytes.size() : 1]);
            std::memcpy(attached.get(), bytes.data(), bytes.size());
            s.reset(new TestedStream(attached.get(), static_cast<int>(bytes.size()), make == 3));
            if (make == 3 && !bytes.empty()) {
                m.attached = true;
                m.buf = bytes;
                m.size = static_cast<long long>(bytes.size());
            } else {
                m.Write(bytes);
                m.pos = 0;
            }
            break;
        }
        case 5: {
            const std::string bytes = script.Bytes(script.Byte());
            MemoryrStream first(bytes.data(), static_cast<int>(bytes.size()));
            s.reset(new TestedStream(first));
            m.Write(bytes);
            break;
        }
    }
    CheckState(*s, m);
    for (int steps = 0; script.More() && steps < 200; ++steps) {
        Step(script, *s, m, attached.get());
        CheckState(*s, m);
    }
    // Destroying an attached stream leaves the caller's buffer as the model has it.
    tolvar_fuzz::LogLines().clear();
    s.reset();
    if (m.attached) {
        FUZZ_CHECK(std::memcmp(attached.get(), m.buf.data(), m.buf.size()) == 0);
        FUZZ_CHECK(tolvar_fuzz::LogLines().size() == 2);  // "Can not set capacity!" twice
    }
}
