// Building blocks shared by the encoder and decoder files; not part of the public interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sms_modem/pdu/pdu.h"

namespace tolvo::pdu::detail {

// Longest PDU there is: SMSC field (12) + SMS-SUBMIT with an absolute validity (164).
inline constexpr std::size_t kMaxPduOctets = 176;
// Longer hex input is refused before decoding: no valid PDU comes near it.
inline constexpr std::size_t kMaxInputOctets = 256;
inline constexpr std::size_t kMaxUserDataOctets = 140;

// ---- hex and octet cursors

// Parses hex digits into out; returns the number of octets or an error.
Result<std::size_t> ParseHex(std::string_view hex, std::span<std::uint8_t> out);
void AppendHex(std::string& out, std::span<const std::uint8_t> bytes);

// A cursor over received octets that never reads past the end. The first failed read is
// kept as the error; later reads return 0 and change nothing, so a decoder reads a group
// of fields and checks failed() once.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t Octet(const char* field);
    // n octets, or an empty span (and the error) when fewer remain.
    std::span<const std::uint8_t> Octets(std::size_t n, const char* field);

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }

  private:
    void Fail(std::size_t needed, const char* field);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::string error_;
};

// An octet buffer for encoding, sized for the longest PDU.
class Writer {
  public:
    void Put(std::uint8_t octet) {
        if (size_ < bytes_.size()) bytes_[size_] = octet;
        ++size_;
    }
    void Put(std::span<const std::uint8_t> octets) {
        for (std::uint8_t o : octets)
            Put(o);
    }
    // Zeroed room for n octets, for the septet packer; empty when the buffer is full.
    std::span<std::uint8_t> Reserve(std::size_t n);
    bool overflowed() const { return size_ > bytes_.size(); }
    std::size_t size() const { return size_; }
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }

  private:
    std::array<std::uint8_t, kMaxPduOctets> bytes_{};
    std::size_t size_ = 0;
};

// ---- UTF-8 and UTF-16

// Reads the code point at text[pos] and advances pos; false (pos unchanged) for a byte that
// does not start a well-formed UTF-8 sequence (overlong, surrogate, beyond U+10FFFF, cut).
bool NextCodePoint(std::string_view text, std::size_t& pos, char32_t& cp);
void AppendUtf8(std::string& out, char32_t cp);
Error InvalidUtf8(std::string_view text, std::size_t pos);

// UTF-16 code units of the text (surrogate pairs beyond the BMP); error for invalid UTF-8.
Result<std::vector<std::uint16_t>> TextToUtf16(std::string_view utf8);
// Big-endian UTF-16 octets to UTF-8; an unpaired surrogate becomes U+FFFD, an odd last
// octet is ignored.
void AppendUcs2Text(std::string& out, std::span<const std::uint8_t> octets);
void AppendUtf16Text(std::string& out, std::span<const std::uint16_t> units);

// ---- GSM 7-bit

// Appends the septets of the text to out; false when a character has no GSM code (out is
// then incomplete). pos is left at the offending character for error messages.
enum class Gsm7Outcome { Ok, NotGsm7, InvalidUtf8 };
Gsm7Outcome AppendSeptets(std::string_view utf8, std::vector<std::uint16_t>& out, std::size_t& pos);
void AppendGsm7Text(std::string& out, std::span<const std::uint16_t> septets);

// Packs septets into out starting at bit startBit (out zeroed beforehand, large enough).
void PackSeptets(std::span<const std::uint16_t> septets, std::size_t startBit,
                 std::span<std::uint8_t> out);
// Unpacks up to count septets (at most out.size()) starting at bit startBit into out; bits
// beyond the input read as 0. Returns the number written.
std::size_t UnpackSeptets(std::span<const std::uint8_t> in, std::size_t startBit, std::size_t count,
                          std::span<std::uint16_t> out);
inline constexpr std::size_t PackedOctets(std::size_t bits) {
    return (bits + 7) / 8;
}

// ---- addresses

// Address field (TP-DA / TP-OA): length in digits, type of address, semi-octets. Numbers
// "+digits" or "digits"; alphanumeric only when allowAlphanumeric and the text is no number.
Status WriteAddress(Writer& w, std::string_view number, bool allowAlphanumeric, const char* what);
// SMSC field: length in octets, type of address, semi-octets; "00" when empty.
Status WriteSmsc(Writer& w, std::string_view number);
// Reads an address field; number gets "+" for international, alphanumeric decoded.
void ReadAddress(Reader& r, std::string& number, int& type, const char* field);
Status ReadSmsc(Reader& r, std::string& number);

// ---- time stamps (SCTS) and validity

void WriteTimestamp(Writer& w, std::int64_t utcSeconds, int zoneQuarterHours);
struct Timestamp {
    std::string text;  // empty when the digits are no valid time
    int zoneQuarterHours = 0;
    std::optional<std::int64_t> utc;
};
Timestamp ReadTimestamp(std::span<const std::uint8_t> octets);  // 7 octets

// ---- user data header

// Header octets (UDHL first) for the fields set in udh; empty when none is set.
std::vector<std::uint8_t> EncodeUdh(const UserDataHeader& udh);
// Parses header octets (UDHL first, whole header present); error for an element that
// runs past the header.
Result<UserDataHeader> DecodeUdh(std::span<const std::uint8_t> header);

// ---- user data

// A text in the units of its coding: septets (an extension character as two) or UTF-16 code
// units (a character beyond the BMP as two) or octets.
struct TextUnits {
    Coding coding = Coding::Gsm7;
    std::vector<std::uint16_t> units;
};
// GSM 7-bit when every character fits, else UCS2; error for invalid UTF-8.
Result<TextUnits> ToUnits(std::string_view utf8);
// Forced coding; error when the text does not fit it.
Result<TextUnits> ToUnits(std::string_view utf8, Coding coding);

// Units that fit beside a header of headerOctets octets (UDHL included; 0 = no header).
std::size_t UnitCapacity(Coding coding, std::size_t headerOctets);
// Largest n <= limit such that units [begin, begin+n) end on a character boundary.
std::size_t WholeCharacters(const TextUnits& text, std::size_t begin, std::size_t limit);
// Unit ranges [begin, end) of the messages a text goes out in: one when it fits (or, without
// concatenation, the whole characters that fit), else parts that leave room for a header of
// partHeaderOctets. Error beyond 255 parts.
struct UnitRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};
Result<std::vector<UnitRange>> SplitIntoParts(const TextUnits& text, bool allowConcatenation,
                                              std::size_t partHeaderOctets);
// The text of units [begin, end) as UTF-8.
std::string UnitsToText(const TextUnits& text, std::size_t begin, std::size_t end);

// Writes TP-UDL and TP-UD: the header octets (may be empty) and the units.
void WriteUserData(Writer& w, std::span<const std::uint8_t> header, const TextUnits& text,
                   std::size_t begin, std::size_t end);

// Byte value of the data coding scheme for a coding and optional class.
std::uint8_t DataCodingScheme(Coding coding, std::optional<int> messageClass);

// Reads TP-DCS-dependent user data (TP-UDL onwards) into the decoded message.
Status ReadUserData(Reader& r, bool hasHeader, DecodedPdu& out);
// Sets coding and class from the DCS octet.
void ApplyDataCodingScheme(std::uint8_t dcs, DecodedPdu& out);

}  // namespace tolvo::pdu::detail
