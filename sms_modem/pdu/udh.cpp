// User data header: concatenation (IE 00, 08) and application ports (IE 04, 05).
#include "sms_modem/pdu/codec_internal.h"

namespace tolvo::pdu::detail {
namespace {

constexpr std::uint8_t kConcat8 = 0x00;
constexpr std::uint8_t kPorts8 = 0x04;
constexpr std::uint8_t kPorts16 = 0x05;
constexpr std::uint8_t kConcat16 = 0x08;

void ReadConcatenation(std::span<const std::uint8_t> data, bool wide, UserDataHeader& udh) {
    const int reference = wide ? data[0] << 8 | data[1] : data[0];
    const int parts = data[wide ? 2 : 1];
    const int part = data[wide ? 3 : 2];
    // A zero count, a zero sequence number or one beyond the count makes the element void.
    if (parts == 0 || part == 0 || part > parts) return;
    udh.reference = reference;
    udh.parts = parts;
    udh.part = part;
    udh.reference16 = wide;
}

void ReadElement(std::uint8_t id, std::span<const std::uint8_t> data, UserDataHeader& udh) {
    // Elements of an unexpected length are skipped like unknown ones.
    if (id == kConcat8 && data.size() == 3) {
        ReadConcatenation(data, false, udh);
    } else if (id == kConcat16 && data.size() == 4) {
        ReadConcatenation(data, true, udh);
    } else if (id == kPorts8 && data.size() == 2) {
        udh.destinationPort = data[0];
        udh.sourcePort = data[1];
    } else if (id == kPorts16 && data.size() == 4) {
        udh.destinationPort = data[0] << 8 | data[1];
        udh.sourcePort = data[2] << 8 | data[3];
    }
}

}  // namespace

std::vector<std::uint8_t> EncodeUdh(const UserDataHeader& udh) {
    std::vector<std::uint8_t> h{0};
    if (udh.IsConcatenated()) {
        if (udh.reference16 || udh.reference > 0xFF) {
            h.insert(h.end(), {kConcat16, 4, static_cast<std::uint8_t>(udh.reference >> 8),
                               static_cast<std::uint8_t>(udh.reference)});
        } else {
            h.insert(h.end(), {kConcat8, 3, static_cast<std::uint8_t>(udh.reference)});
        }
        h.push_back(static_cast<std::uint8_t>(udh.parts));
        h.push_back(static_cast<std::uint8_t>(udh.part));
    }
    if (udh.destinationPort >= 0 || udh.sourcePort >= 0) {
        const int dst = std::max(udh.destinationPort, 0);
        const int src = std::max(udh.sourcePort, 0);
        if (dst > 0xFF || src > 0xFF) {
            h.insert(h.end(), {kPorts16, 4, static_cast<std::uint8_t>(dst >> 8),
                               static_cast<std::uint8_t>(dst), static_cast<std::uint8_t>(src >> 8),
                               static_cast<std::uint8_t>(src)});
        } else {
            h.insert(h.end(),
                     {kPorts8, 2, static_cast<std::uint8_t>(dst), static_cast<std::uint8_t>(src)});
        }
    }
    if (h.size() == 1) return {};
    h[0] = static_cast<std::uint8_t>(h.size() - 1);
    return h;
}

Result<UserDataHeader> DecodeUdh(std::span<const std::uint8_t> header) {
    UserDataHeader udh;
    std::size_t pos = 1;  // after UDHL
    while (pos < header.size()) {
        const std::uint8_t id = header[pos];
        if (pos + 1 >= header.size()) {
            return Error{"user data header element " + std::to_string(id) + " has no length"};
        }
        const std::size_t length = header[pos + 1];
        if (pos + 2 + length > header.size()) {
            return Error{"user data header element " + std::to_string(id) +
                         " runs past the header: " + std::to_string(pos + 2 + length) + " > " +
                         std::to_string(header.size())};
        }
        ReadElement(id, header.subspan(pos + 2, length), udh);
        pos += 2 + length;
    }
    return udh;
}

}  // namespace tolvo::pdu::detail
