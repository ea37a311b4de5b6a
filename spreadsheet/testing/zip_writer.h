// Test-only: the smallest zip writer the .xlsx reader can be tested and measured against. Each
// member is deflated, as spreadsheet programs write them, or stored (method 0) when asked.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvo::zip_writer {

struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = true;
};

inline void PutLe(std::string& out, uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string RawDeflate(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::string Zip(const std::vector<ZipEntry>& entries) {
    std::string out;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        const std::string body = entry.deflate ? RawDeflate(entry.data) : entry.data;
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                   static_cast<uInt>(entry.data.size()));
        const auto offset = static_cast<uint32_t>(out.size());
        std::string common;    // what the local header and the directory entry share
        PutLe(common, 20, 2);  // version needed
        PutLe(common, 0, 2);   // flags
        PutLe(common, entry.deflate ? 8 : 0, 2);
        PutLe(common, 0, 4);  // time and date
        PutLe(common, crc, 4);
        PutLe(common, static_cast<uint32_t>(body.size()), 4);
        PutLe(common, static_cast<uint32_t>(entry.data.size()), 4);
        PutLe(common, static_cast<uint32_t>(entry.name.size()), 2);
        PutLe(common, 0, 2);  // extra
        PutLe(out, 0x04034b50, 4);
        out += common + entry.name + body;
        PutLe(directory, 0x02014b50, 4);
        PutLe(directory, 20, 2);  // version made by
        directory += common;
        PutLe(directory, 0, 2);  // comment
        PutLe(directory, 0, 2);  // disk
        PutLe(directory, 0, 2);  // internal attributes
        PutLe(directory, 0, 4);  // external attributes
        PutLe(directory, offset, 4);
        directory += entry.name;
    }
    const auto start = static_cast<uint32_t>(out.size());
    out += directory;
    PutLe(out, 0x06054b50, 4);
    PutLe(out, 0, 4);
    PutLe(out, static_cast<uint32_t>(entries.size()), 2);
    PutLe(out, static_cast<uint32_t>(entries.size()), 2);
    PutLe(out, static_cast<uint32_t>(directory.size()), 4);
    PutLe(out, start, 4);
    PutLe(out, 0, 2);
    return out;
}

}  // namespace tolvo::zip_writer
