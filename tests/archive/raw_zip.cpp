/*
 * Builds zip archives in memory as plain byte strings. For each entry BuildZip settles CRC, size
 * and payload (packed first, then encrypted), appends a local header with the payload to one
 * string and a directory record to a second, and joins the two under the end records once the last
 * entry is done. Declared values go into the headers as given and are not compared with the data,
 * so one entry can contradict itself on purpose. Offsets are taken from the length of the growing
 * string, which makes the order of the appends part of the format.
 */
#include "raw_zip.h"

#include <zlib.h>

namespace tolvar_test {

namespace {

// Low byte first, as zip fields are stored: 0x0102 becomes 02 01. Bits above the low 16 are
// dropped.
void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}
void Put64(std::string& out, std::uint64_t value) {
    Put32(out, static_cast<std::uint32_t>(value));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

// Traditional PKWARE encryption ("ZipCrypto"), as the application note describes it.
class ZipCrypto {
public:
    // The password is mixed into the fixed starting keys byte by byte. The keys then move on with
    // every byte encrypted, so one object serves one entry.
    explicit ZipCrypto(const std::string& password) {
        for (char c : password) Update(static_cast<unsigned char>(c));
    }
    std::string Encrypt(const std::string& plain) {
        std::string out = plain;
        for (char& c : out) {
            const unsigned char p = static_cast<unsigned char>(c);
            // The keys advance on the plain byte, which is why it is saved before `c` is
            // overwritten. A reader can only update its keys after decrypting a byte, and both
            // sides must stay in step.
            c = static_cast<char>(p ^ StreamByte());
            Update(p);
        }
        return out;
    }

private:
    static std::uint32_t CrcByte(std::uint32_t crc, unsigned char b) {
        // One table step of CRC-32, without the inversions before and after that crc32() adds.
        const z_crc_t* table = get_crc_table();
        return table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    }
    void Update(unsigned char c) {
        keys_[0] = CrcByte(keys_[0], c);
        // Relies on unsigned wrap-around modulo 2^32. Each key feeds the next, so the three
        // updates cannot change places.
        keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
        keys_[2] = CrcByte(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
    }
    unsigned char StreamByte() const {
        // The mask keeps the product within 32 bits: at most 0xFFFF * 0xFFFE = 0xFFFD0002.
        const std::uint32_t temp = (keys_[2] | 2) & 0xFFFF;
        return static_cast<unsigned char>((temp * (temp ^ 1)) >> 8);
    }
    std::uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

}  // namespace

std::uint32_t Crc32(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string Deflate(const std::string& data) {
    z_stream stream = {};
    // Negative window bits make zlib write raw deflate, without its own header and checksum.
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it is asked for after the initialisation.
    // With that much room a single deflate call with Z_FINISH can take the whole input.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // The bound is an upper limit; an uncut tail of zeros would count as compressed data.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string BuildZip(const std::vector<RawEntry>& entries, long long declaredCount) {
    ZipLayout layout;
    layout.declaredCount = declaredCount;
    return BuildZip(entries, layout);
}

std::string BuildZip(const std::vector<RawEntry>& entries, const ZipLayout& layout) {
    std::string archive;
    std::string central;
    std::vector<std::uint32_t> offsets;
    for (const RawEntry& e : entries) {
        // The wider signed type keeps -1 apart from the CRC 0xFFFFFFFF, which is 4294967295 here.
        const std::uint32_t crc = e.declaredCrc >= 0 ? static_cast<std::uint32_t>(e.declaredCrc) : Crc32(e.data);
        const std::uint32_t size =
            e.declaredSize >= 0 ? static_cast<std::uint32_t>(e.declaredSize) : static_cast<std::uint32_t>(e.data.size());
        // Ready-made deflate data win over the method. A method other than 8 takes the content as
        // it is, so plain bytes can carry any method number.
        std::string payload = !e.rawDeflated.empty() ? e.rawDeflated : e.method == 8 ? Deflate(e.data) : e.data;
        std::uint16_t flags = e.utf8Name ? (1u << 11) : 0;
        if (!e.password.empty()) {
            flags |= 1;
            ZipCrypto crypto(e.password);
            // Eleven fixed bytes and the check byte form the 12-byte encryption header. It goes
            // through the cipher in one run with the data, and the compressed size counts it: 100
            // bytes of payload become 112.
            std::string header = "0123456789a";  // fixed "random" bytes keep the fixtures stable
            header += static_cast<char>(crc >> 24);  // the check byte
            payload = crypto.Encrypt(header + payload);
        }
        const bool zip64 = e.zip64CompressedSize != 0;
        const std::uint32_t compressed = zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(payload.size());
        // Only an earlier entry can be shared; an index of this entry or a later one is ignored
        // and the entry gets its own data.
        const bool shared = e.sameDataAs >= 0 && static_cast<size_t>(e.sameDataAs) < offsets.size();
        const std::uint32_t offset = shared ? offsets[static_cast<size_t>(e.sameDataAs)] : static_cast<std::uint32_t>(archive.size());
        // Recorded for sharing entries too, so that positions in `offsets` match those in
        // `entries`.
        offsets.push_back(offset);
        if (!shared) {
            Put32(archive, 0x04034B50);
            Put16(archive, 20);
            Put16(archive, flags);
            Put16(archive, e.method);
            Put32(archive, e.dosStamp);
            Put32(archive, crc);
            Put32(archive, compressed);
            Put32(archive, size);
            Put16(archive, static_cast<std::uint32_t>(e.name.size()));
            // No extra field here even for a zip64 entry: the 64-bit size stands in the directory
            // record alone.
            Put16(archive, 0);
            archive += e.name;
            archive += payload;
        }

        Put32(central, 0x02014B50);
        Put16(central, 20);  // made by: MS-DOS
        Put16(central, 20);
        Put16(central, flags);
        Put16(central, e.method);
        Put32(central, e.dosStamp);
        Put32(central, crc);
        Put32(central, compressed);
        Put32(central, size);
        Put16(central, static_cast<std::uint32_t>(e.name.size()));
        // 2 bytes of id, 2 of length and 8 of size.
        Put16(central, zip64 ? 12 : 0);  // extra
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, 0);  // external attributes
        Put32(central, offset);
        central += e.name;
        if (zip64) {
            Put16(central, 0x0001);  // the zip64 extra field: here only the compressed size
            Put16(central, 8);
            Put64(central, e.zip64CompressedSize);
        }
    }
    // Taken before the directory is appended, and without the prefix, which is only put in front
    // at the end.
    const std::uint32_t centralOffset = static_cast<std::uint32_t>(archive.size());
    archive += central;
    const std::uint64_t count = layout.declaredCount >= 0 ? static_cast<std::uint64_t>(layout.declaredCount)
                                                           : static_cast<std::uint64_t>(entries.size());
    if (layout.zip64End) {
        const std::uint64_t recordOffset = archive.size();
        Put32(archive, 0x06064B50);
        // 2 + 2 + 4 + 4 and four fields of 8 bytes.
        Put64(archive, 44);  // the size of the rest of the record
        Put16(archive, 45);
        Put16(archive, 45);
        Put32(archive, 0);  // this disk
        Put32(archive, 0);  // the disk of the directory
        Put64(archive, count);
        Put64(archive, count);
        Put64(archive, central.size());
        Put64(archive, centralOffset);
        Put32(archive, 0x07064B50);  // the locator
        Put32(archive, 0);
        Put64(archive, recordOffset);
        Put32(archive, 1);  // disks in all
    }
    // Without zip64 the count is cut to 16 bits: 65537 entries would be given as 1.
    const std::uint32_t count16 = layout.zip64End ? 0xFFFF : static_cast<std::uint32_t>(count & 0xFFFF);
    const std::uint32_t all32 = 0xFFFFFFFFu;
    Put32(archive, 0x06054B50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, count16);
    Put16(archive, count16);
    Put32(archive, layout.zip64End ? all32 : static_cast<std::uint32_t>(central.size()));
    Put32(archive, layout.zip64End ? all32 : centralOffset);
    Put16(archive, layout.commentLength >= 0 ? static_cast<std::uint32_t>(layout.commentLength)
                                             : static_cast<std::uint32_t>(layout.comment.size()));
    return layout.prefix + archive + layout.comment + layout.trailing;
}

}  // namespace tolvar_test
