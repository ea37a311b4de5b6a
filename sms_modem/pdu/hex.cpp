// Hex text and the octet cursors.
#include <string>

#include "sms_modem/pdu/codec_internal.h"

namespace tolvo::pdu::detail {
namespace {

constexpr std::array<std::int8_t, 256> MakeHexValues() {
    std::array<std::int8_t, 256> values{};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<std::int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        values['A' + i] = static_cast<std::int8_t>(10 + i);
        values['a' + i] = static_cast<std::int8_t>(10 + i);
    }
    return values;
}
constexpr std::array<std::int8_t, 256> kHexValues = MakeHexValues();
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Both hex digits of every octet, so encoding stores one pair per octet.
constexpr std::array<std::array<char, 2>, 256> MakeHexPairs() {
    std::array<std::array<char, 2>, 256> pairs{};
    for (int i = 0; i < 256; ++i)
        pairs[i] = {kHexDigits[i >> 4], kHexDigits[i & 0x0F]};
    return pairs;
}
constexpr std::array<std::array<char, 2>, 256> kHexPairs = MakeHexPairs();

std::string DescribeByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
    std::string text = "byte 0x";
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0F];
    return text;
}

}  // namespace

Result<std::size_t> ParseHex(std::string_view hex, std::span<std::uint8_t> out) {
    if (hex.empty()) return Error{"PDU is empty"};
    if (hex.size() % 2 != 0) {
        return Error{"PDU has an odd number of hex digits (" + std::to_string(hex.size()) + ")"};
    }
    const std::size_t octets = hex.size() / 2;
    if (octets > out.size()) {
        return Error{"PDU too long: " + std::to_string(octets) + " octets, at most " +
                     std::to_string(out.size())};
    }
    int bad = 0;  // negative once any digit was no hex digit; checked after the loop
    for (std::size_t i = 0; i < octets; ++i) {
        const int high = kHexValues[static_cast<unsigned char>(hex[2 * i])];
        const int low = kHexValues[static_cast<unsigned char>(hex[2 * i + 1])];
        bad |= high | low;
        out[i] = static_cast<std::uint8_t>((high & 0x0F) << 4 | (low & 0x0F));
    }
    if (bad >= 0) return octets;
    for (std::size_t at = 0; at < hex.size(); ++at) {
        if (kHexValues[static_cast<unsigned char>(hex[at])] < 0) {
            return Error{"PDU is not hexadecimal: " + DescribeByte(hex[at]) + " at position " +
                         std::to_string(at + 1)};
        }
    }
    return octets;
}

void AppendHex(std::string& out, std::span<const std::uint8_t> bytes) {
    const std::size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    char* p = out.data() + start;
    for (std::uint8_t b : bytes) {
        *p++ = kHexPairs[b][0];
        *p++ = kHexPairs[b][1];
    }
}

std::uint8_t Reader::Octet(const char* field) {
    if (failed()) return 0;
    if (pos_ >= bytes_.size()) {
        Fail(1, field);
        return 0;
    }
    return bytes_[pos_++];
}

std::span<const std::uint8_t> Reader::Octets(std::size_t n, const char* field) {
    if (failed()) return {};
    if (n > remaining()) {
        Fail(n, field);
        return {};
    }
    const auto octets = bytes_.subspan(pos_, n);
    pos_ += n;
    return octets;
}

void Reader::Fail(std::size_t needed, const char* field) {
    error_ = std::string("PDU too short, cannot read ") + field + ": " +
             std::to_string(bytes_.size()) + " < " + std::to_string(pos_ + needed);
}

std::span<std::uint8_t> Writer::Reserve(std::size_t n) {
    if (size_ + n > bytes_.size()) {
        size_ += n;
        return {};
    }
    std::span<std::uint8_t> room(bytes_.data() + size_, n);
    for (auto& b : room)
        b = 0;
    size_ += n;
    return room;
}

}  // namespace tolvo::pdu::detail
