#include "sms_modem/pdu/pdu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace tolvo::pdu {
namespace {

std::string Upper(std::string hex) {
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return hex;
}

std::string Repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// ---------------------------------------------------------------------------------------
// Decoding known PDUs

struct DecodeCase {
    const char* name;
    const char* hex;
    bool withSmsc;
    DecodedPdu::Type type;
    const char* number;
    const char* smsc;
    Coding coding;
    const char* text;
    const char* timestamp;
    int zone;
};

const DecodeCase kDecodeCases[] = {
    // Widely published example: international sender, SMSC, GSM 7-bit.
    {"InternationalSender",
     "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07", true,
     DecodedPdu::Type::Deliver, "+31641600986", "+31624000000", Coding::Gsm7, "How are you?",
     "2002-08-26 19:37:41", 0},
    // Alphanumeric sender "diafaan".
    {"AlphanumericSender",
     "0791448720003023240DD0E474D81C0EBB010000111011315214000BE474D81C0EBB5DE3771B", true,
     DecodedPdu::Type::Deliver, "diafaan", "+447802000332", Coding::Gsm7, "diafaan.com",
     "2011-01-11 13:25:41", 0},
    // Subscriber number type, a 1999 time stamp with zone +02:00.
    {"SubscriberNumber1999",
     "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37", true,
     DecodedPdu::Type::Deliver, "27838890001", "+27381000015", Coding::Gsm7, "hellohello",
     "1999-03-29 15:16:59", 8},
    // UCS2 with an 8-bit concatenation element, empty SMSC field.
    {"Ucs2Concatenated",
     "00440B919471113254F6000842506070809080"
     "0A"
     "0500037A0201"
     "04160434",
     true, DecodedPdu::Type::Deliver, "+49171123456", "", Coding::Ucs2, "Жд", "2024-05-06 07:08:09",
     8},
    // GSM 7-bit after a 7-octet header (16-bit reference): one fill bit.
    {"Gsm7After16BitReference",
     "440B919471113254F60000425060708090800A060804123403"
     "02C834",
     false, DecodedPdu::Type::Deliver, "+49171123456", "", Coding::Gsm7, "Hi",
     "2024-05-06 07:08:09", 8},
    // Negative zone: -05:00 is 20 quarter hours with the sign bit.
    {"NegativeZone",
     "00040B919471113254F600004250607080900A"
     "02C834",
     true, DecodedPdu::Type::Deliver, "+49171123456", "", Coding::Gsm7, "Hi", "2024-05-06 07:08:09",
     -20},
    // Our own SMS-SUBMIT, bare TPDU.
    {"Submit", "01000C9194711132547600000BC8329BFD06DDDF723619", false, DecodedPdu::Type::Submit,
     "+491711234567", "", Coding::Gsm7, "Hello world", "", 0},
    // Status report for message reference 42.
    {"StatusReport", "00062A0B919471113254F6425060708090804250607081908000", true,
     DecodedPdu::Type::StatusReport, "+49171123456", "", Coding::Gsm7, "", "2024-05-06 07:08:09",
     8},
};

class DecodeKnown : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeKnown, GivesEveryField) {
    const DecodeCase& c = GetParam();
    auto d = Decode(c.hex, c.withSmsc);
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d->type, c.type);
    EXPECT_EQ(d->number, c.number);
    EXPECT_EQ(d->smsc, c.smsc);
    EXPECT_EQ(d->coding, c.coding);
    EXPECT_EQ(d->text, c.text);
    EXPECT_EQ(d->timestamp, c.timestamp);
    EXPECT_EQ(d->timezoneQuarterHours, c.zone);
}

INSTANTIATE_TEST_SUITE_P(Pdu, DecodeKnown, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Decode, ReadsConcatenationAndPortElements) {
    auto ucs2 = Decode(
        "00440B919471113254F6000842506070809080"
        "0A0500037A020104160434",
        true);
    ASSERT_TRUE(ucs2.ok()) << ucs2.error();
    ASSERT_TRUE(ucs2->udh.has_value());
    EXPECT_EQ(ucs2->udh->reference, 0x7A);
    EXPECT_EQ(ucs2->udh->part, 1);
    EXPECT_EQ(ucs2->udh->parts, 2);
    EXPECT_FALSE(ucs2->udh->reference16);

    auto wide = Decode("440B919471113254F60000425060708090800A06080412340302C834", false);
    ASSERT_TRUE(wide.ok()) << wide.error();
    EXPECT_EQ(wide->udh->reference, 0x1234);
    EXPECT_EQ(wide->udh->part, 2);
    EXPECT_EQ(wide->udh->parts, 3);
    EXPECT_TRUE(wide->udh->reference16);

    // 8-bit data to port 2948 (WAP push) from 9200, 16-bit port element.
    auto ports = Decode(
        "00440B919471113254F6000442506070809080"
        "0A0605040B8423F00102FF",
        true);
    ASSERT_TRUE(ports.ok()) << ports.error();
    EXPECT_EQ(ports->coding, Coding::EightBit);
    EXPECT_EQ(ports->udh->destinationPort, 2948);
    EXPECT_EQ(ports->udh->sourcePort, 9200);
    EXPECT_FALSE(ports->udh->IsConcatenated());
    EXPECT_EQ(ports->data, std::string("\x01\x02\xFF"));
    EXPECT_EQ(ports->text, "\x01\x02\u00FF");

    auto ports8 = Decode(
        "00440B919471113254F6000442506070809080"
        "060404021005"
        "41",
        true);
    ASSERT_TRUE(ports8.ok()) << ports8.error();
    EXPECT_EQ(ports8->udh->destinationPort, 0x10);
    EXPECT_EQ(ports8->udh->sourcePort, 0x05);
    EXPECT_EQ(ports8->text, "A");
}

TEST(Decode, IgnoresVoidConcatenationElements) {
    // Part 0, part beyond the count, count 0: the element is void, the text stays.
    for (const char* ie : {"0003070300", "0003070304", "0003070001"}) {
        const std::string hex =
            std::string("00440B919471113254F6000842506070809080") + "0A" + "05" + ie + "04160434";
        auto d = Decode(hex, true);
        ASSERT_TRUE(d.ok()) << ie << ": " << d.error();
        ASSERT_TRUE(d->udh.has_value());
        EXPECT_FALSE(d->udh->IsConcatenated()) << ie;
        EXPECT_EQ(d->udh->reference, -1) << ie;
        EXPECT_EQ(d->text, "Жд");
    }
}

TEST(Decode, StatusReportFields) {
    auto d = Decode("00062A0B919471113254F6425060708090804250607081908000", true);
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d->messageReference, 42);
    EXPECT_EQ(d->dischargeTime, "2024-05-06 07:18:09");
    EXPECT_EQ(d->status, 0);
}

TEST(Decode, DataCodingSchemeGroups) {
    struct Row {
        const char* dcs;
        Coding coding;
        std::optional<int> cls;
    };
    const Row rows[] = {
        {"00", Coding::Gsm7, std::nullopt},
        {"10", Coding::Gsm7, 0},
        {"04", Coding::EightBit, std::nullopt},
        {"08", Coding::Ucs2, std::nullopt},
        {"19", Coding::Ucs2, 1},
        {"0C", Coding::Gsm7, std::nullopt},  // reserved alphabet
        {"F0", Coding::Gsm7, 0},
        {"F6", Coding::EightBit, 2},
        {"E0", Coding::Ucs2, std::nullopt},
        {"C8", Coding::Gsm7, std::nullopt},
        {"48", Coding::Ucs2, std::nullopt},
        {"24", Coding::EightBit, std::nullopt},  // compressed: handed on as data
    };
    for (const Row& row : rows) {
        const std::string hex =
            std::string("00040B919471113254F600") + row.dcs + "42506070809080" + "00";
        auto d = Decode(hex, true);
        ASSERT_TRUE(d.ok()) << row.dcs << ": " << d.error();
        EXPECT_EQ(d->coding, row.coding) << row.dcs;
        EXPECT_EQ(d->messageClass, row.cls) << row.dcs;
    }
}

TEST(Decode, TimestampAsUtcSeconds) {
    // 2024-05-06 07:08:09 at +02:00 is 05:08:09 UTC = 1714972089.
    auto d = Decode(
        "00040B919471113254F6000042506070809080"
        "00",
        true);
    ASSERT_TRUE(d.ok()) << d.error();
    ASSERT_TRUE(d->timestampUtc.has_value());
    EXPECT_EQ(*d->timestampUtc, 1714972089);
    auto west = Decode(
        "00040B919471113254F600004250607080900A"
        "00",
        true);
    EXPECT_EQ(*west->timestampUtc, 1714972089 + 7 * 3600);
}

TEST(Decode, KeepsMessageWithInvalidTimestamp) {
    // Month 13 and a hex digit in the seconds: the message is kept, the time stamp left out.
    for (const char* scts : {"42316070809080", "425060708F9080"}) {
        const std::string hex = std::string("00040B919471113254F60000") + scts + "02C834";
        auto d = Decode(hex, true);
        ASSERT_TRUE(d.ok()) << scts << ": " << d.error();
        EXPECT_EQ(d->text, "Hi");
        EXPECT_EQ(d->timestamp, "");
        EXPECT_FALSE(d->timestampUtc.has_value());
    }
}

TEST(Decode, SubmitValidityFormats) {
    auto relative = Decode("0011000C9194711132547600009A02C834", true);
    ASSERT_TRUE(relative.ok()) << relative.error();
    EXPECT_EQ(relative->validityMinutes, 12 * 60 + 11 * 30);  // code 154
    // Absolute validity: skipped, text still read.
    auto absolute = Decode(
        "0019000C91947111325476000042506070809080"
        "02C834",
        true);
    ASSERT_TRUE(absolute.ok()) << absolute.error();
    EXPECT_FALSE(absolute->validityMinutes.has_value());
    EXPECT_EQ(absolute->text, "Hi");
}

// ---------------------------------------------------------------------------------------
// Bad input

struct BadCase {
    const char* hex;
    bool withSmsc;
    const char* error;
};

const BadCase kBadCases[] = {
    {"", true, "PDU is empty"},
    {"000", true, "PDU has an odd number of hex digits (3)"},
    {"00G4", true, "PDU is not hexadecimal: 'G' at position 3"},
    {"00 4", true, "PDU is not hexadecimal: ' ' at position 3"},
    {"00", true, "PDU too short, cannot read first octet: 1 < 2"},
    {"0003", true, "unsupported message type (TP-MTI 3 is reserved)"},
    {"1F91", true,
     "SMSC field length 31 exceeds 11 octets (is this a PDU without the SMSC field?)"},
    {"00040B919471113254F6000042506070809080", true,
     "cannot decode SMS-DELIVER: PDU too short, cannot read TP-UDL: 19 < 20"},
    {"00040B919471113254F6000842506070809080"
     "8D",
     true, "cannot decode SMS-DELIVER: TP-UDL 141 exceeds 140 octets"},
    {"00040B919471113254F6000042506070809080"
     "A1",
     true, "cannot decode SMS-DELIVER: TP-UDL 161 exceeds 160 septets"},
    {"00040B919471113254F6000042506070809080"
     "05C834",
     true, "cannot decode SMS-DELIVER: PDU too short, cannot read TP-UD: 22 < 25"},
    {"00440B919471113254F6000842506070809080"
     "030500037A",
     true, "cannot decode SMS-DELIVER: user data header longer than the user data: 6 > 3"},
    {"00440B919471113254F6000842506070809080"
     "0605000402"
     "0001",
     true, "cannot decode SMS-DELIVER: user data header element 0 runs past the header: 7 > 6"},
    {"00440B919471113254F6000842506070809080"
     "00",
     true, "cannot decode SMS-DELIVER: user data header announced, but the user data is empty"},
    {"00440B919471113254F6000042506070809080"
     "01"
     "7F",
     true, "cannot decode SMS-DELIVER: user data header longer than the user data: 128 > 1"},
    {"00440B919471113254F6000042506070809080"
     "060500037A0201",
     true, "cannot decode SMS-DELIVER: user data header (7 septets) longer than TP-UDL 6"},
    {"0001000C91947111325476", true,
     "cannot decode SMS-SUBMIT: PDU too short, cannot read TP-PID: 11 < 12"},
    {"00062A0B919471113254F642506070809080", true,
     "cannot decode SMS-STATUS-REPORT: PDU too short, cannot read TP-DT: 18 < 25"},
};

TEST(Decode, RefusesBadInputWithClearError) {
    for (const BadCase& c : kBadCases) {
        auto d = Decode(c.hex, c.withSmsc);
        ASSERT_FALSE(d.ok()) << c.hex;
        EXPECT_EQ(d.error(), c.error) << c.hex;
    }
    EXPECT_EQ(Decode(std::string(600, '0'), true).error(), "PDU too long: 300 octets, at most 256");
}

TEST(Decode, EveryTruncationIsAnError) {
    const char* whole[] = {
        "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07",
        "00440B919471113254F6000842506070809080"
        "0A0500037A020104160434",
        "440B919471113254F60000425060708090800A06080412340302C834",
        "00062A0B919471113254F6425060708090804250607081908000",
        "0011000C9194711132547600009A02C834",
    };
    for (const char* hex : whole) {
        const std::string full = hex;
        const bool smsc = full.rfind("44", 0) != 0;
        ASSERT_TRUE(Decode(full, smsc).ok()) << full;
        for (std::size_t n = 2; n < full.size(); n += 2) {
            auto d = Decode(full.substr(0, n), smsc);
            EXPECT_FALSE(d.ok()) << full.substr(0, n);
            EXPECT_FALSE(d.error().empty());
        }
    }
}

// Inputs the fuzzer once made the decoder misbehave stay here as cases (none so far beyond
// the truncations above; see fuzz.sh).

// ---------------------------------------------------------------------------------------
// Encoding SMS-SUBMIT

TEST(EncodeSubmit, KnownPdus) {
    struct Row {
        SubmitRequest request;
        const char* hex;
        int length;
    };
    const Row rows[] = {
        {{.to = "+491711234567", .text = "Hello world"},
         "0001000C9194711132547600000BC8329BFD06DDDF723619",
         23},
        {{.to = "+491711234567", .text = "Hi", .validityMinutes = 1440},
         "0011000C919471113254760000A702C834",
         16},
        {{.to = "+491711234567", .text = "Hi", .smsc = "+4912345"},
         "0591942143F501000C919471113254760000"
         "02C834",
         15},
        {{.to = "0171123", .text = "Жд"},
         "0001000781101721F3000804"
         "04160434",
         15},
        {{.to = "+491711234567", .text = ""}, "0001000C91947111325476000000", 13},
        {{.to = "+491711234567", .text = "€"},
         "0001000C91947111325476000002"
         "9B32",
         15},
    };
    for (const Row& row : rows) {
        auto pdus = EncodeSubmit(row.request);
        ASSERT_TRUE(pdus.ok()) << row.hex << ": " << pdus.error();
        ASSERT_EQ(pdus->size(), 1u);
        EXPECT_EQ(pdus->front().hex, row.hex);
        EXPECT_EQ(pdus->front().tpduLength, row.length) << row.hex;
        EXPECT_EQ(pdus->front().text, row.request.text);
    }
}

TEST(EncodeSubmit, ValidityCodesRoundUp) {
    const std::pair<int, int> rows[] = {
        {0, 0},       {5, 0},        {6, 1},        {720, 143},        {721, 144},   {1440, 167},
        {1441, 168},  {2880, 168},   {2881, 169},   {43200, 196},      {43201, 197}, {50400, 197},
        {50401, 198}, {635039, 255}, {635040, 255}, {2000000000, 255},
    };
    for (const auto& [minutes, code] : rows) {
        EXPECT_EQ(ValidityCode(minutes), code) << minutes;
        if (minutes >= kValidityMinimumMinutes && minutes <= kValidityMaximumMinutes) {
            EXPECT_GE(ValidityMinutes(ValidityCode(minutes)), minutes) << minutes;
        }
    }
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(ValidityCode(ValidityMinutes(static_cast<std::uint8_t>(code))), code);
    }
}

struct SplitCase {
    const char* name;
    std::string text;
    Coding coding;
    std::vector<std::size_t> partLengths;  // UTF-8 bytes of each part's text
};

std::vector<SplitCase> SplitCases() {
    const std::string emoji = "\U0001F600";  // 4 bytes, 2 UTF-16 units
    return {
        {"Gsm160", std::string(160, 'a'), Coding::Gsm7, {160}},
        {"Gsm161", std::string(161, 'a'), Coding::Gsm7, {153, 8}},
        {"Gsm306", std::string(306, 'a'), Coding::Gsm7, {153, 153}},
        {"Gsm307", std::string(307, 'a'), Coding::Gsm7, {153, 153, 1}},
        // 159 + an extension character = 161 septets: two parts.
        {"ExtensionMakes161", std::string(159, 'a') + "€", Coding::Gsm7, {153, 9}},
        // The escape would be septet 153 of part 1: the whole character moves on.
        {"EscapeNotSplit",
         std::string(152, 'a') + "€" + std::string(10, 'a'),
         Coding::Gsm7,
         {152, 13}},
        {"Ucs2Of70", Repeat("Ж", 70), Coding::Ucs2, {140}},
        {"Ucs2Of71", Repeat("Ж", 71), Coding::Ucs2, {134, 8}},
        // A surrogate pair that would straddle the part boundary moves to the next part.
        {"SurrogateNotSplit",
         Repeat("Ж", 66) + emoji + "Ж" + Repeat("Ж", 3),
         Coding::Ucs2,
         {132, 12}},
        {"EmojiOnly35", Repeat(emoji, 35), Coding::Ucs2, {140}},
        {"EmojiOnly36", Repeat(emoji, 36), Coding::Ucs2, {132, 12}},
    };
}

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, PartsCarryWholeCharacters) {
    const SplitCase& c = GetParam();
    auto pdus = EncodeSubmit({.to = "+491711234567", .text = c.text, .reference = 7});
    ASSERT_TRUE(pdus.ok()) << pdus.error();
    ASSERT_EQ(pdus->size(), c.partLengths.size());
    std::string joined;
    for (std::size_t i = 0; i < pdus->size(); ++i) {
        const EncodedPdu& p = (*pdus)[i];
        EXPECT_EQ(p.coding, c.coding);
        EXPECT_EQ(p.text.size(), c.partLengths[i]) << "part " << i + 1;
        EXPECT_EQ(static_cast<int>(p.hex.size()) / 2 - 1, p.tpduLength);
        auto d = Decode(p.hex, true);
        ASSERT_TRUE(d.ok()) << d.error();
        EXPECT_EQ(d->text, p.text);
        if (pdus->size() > 1) {
            ASSERT_TRUE(d->udh.has_value());
            EXPECT_EQ(d->udh->reference, 7);
            EXPECT_EQ(d->udh->part, static_cast<int>(i + 1));
            EXPECT_EQ(d->udh->parts, static_cast<int>(pdus->size()));
        } else {
            EXPECT_FALSE(d->udh.has_value());
        }
        joined += p.text;
    }
    EXPECT_EQ(joined, c.text);
}

INSTANTIATE_TEST_SUITE_P(Pdu, Split, testing::ValuesIn(SplitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeSubmit, WithoutConcatenationCutsAtLastWholeCharacter) {
    const std::pair<std::string, std::string> rows[] = {
        {std::string(200, 'a'), std::string(160, 'a')},
        {std::string(159, 'a') + "€b", std::string(159, 'a')},
        {Repeat("Ж", 69) + "\U0001F600", Repeat("Ж", 69)},
        {"short", "short"},
    };
    for (const auto& [text, sent] : rows) {
        auto pdus = EncodeSubmit({.to = "123", .text = text, .allowConcatenation = false});
        ASSERT_TRUE(pdus.ok()) << pdus.error();
        ASSERT_EQ(pdus->size(), 1u);
        EXPECT_EQ(pdus->front().text, sent);
        auto d = Decode(pdus->front().hex, true);
        ASSERT_TRUE(d.ok()) << d.error();
        EXPECT_EQ(d->text, sent);
        EXPECT_FALSE(d->udh.has_value());
    }
}

TEST(EncodeSubmit, RefusesBadRequests) {
    const std::pair<SubmitRequest, const char*> rows[] = {
        {{.to = "", .text = "x"}, "destination number is empty"},
        {{.to = "+", .text = "x"}, "destination number is empty"},
        {{.to = "+49 171", .text = "x"},
         "destination number \"+49 171\" holds a character that is no digit"},
        {{.to = "Tolvo", .text = "x"},
         "destination number \"Tolvo\" holds a character that is no digit"},
        {{.to = std::string(21, '1'), .text = "x"},
         "destination number \"111111111111111111111\" has more than 20 digits"},
        {{.to = "123", .text = "a\xC3"}, "text is not valid UTF-8 (byte 0xC3 at offset 1)"},
        {{.to = "123", .text = "\xED\xA0\x80"}, "text is not valid UTF-8 (byte 0xED at offset 0)"},
        {{.to = "123", .text = "x", .validityMinutes = -1},
         "validity period is negative: -1 minutes"},
        {{.to = "123", .text = "x", .smsc = "x1"},
         "service centre number \"x1\" holds a character that is no digit"},
        {{.to = "123", .text = "x", .reference = 256},
         "concatenation reference 256 is outside 0..255"},
        {{.to = "123", .text = std::string(153 * 255 + 1, 'a')},
         "text too long: it needs 256 messages, at most 255 can be joined"},
    };
    for (const auto& [request, error] : rows) {
        auto pdus = EncodeSubmit(request);
        ASSERT_FALSE(pdus.ok()) << error;
        EXPECT_EQ(pdus.error(), error);
    }
    EXPECT_TRUE(EncodeSubmit({.to = "123", .text = std::string(153 * 255, 'a')}).ok());
}

TEST(EncodeSubmit, RoundTripsThroughDecode) {
    const std::string texts[] = {
        "Hello world",         "^{}\\[~]|€\f",         "àéèìòù ÄÖÜ äöü ß ñ Ñ ¿¡ £¥§ ΔΦΓΛΩΠΨΣΘΞ @$",
        "Привет, мир",         "你好，世界",           "😀 ok 👍🏽",
        "line\nbreak\rreturn", std::string(1000, 'x'),
    };
    for (const std::string& text : texts) {
        SubmitRequest request{.to = "+491711234567", .text = text, .validityMinutes = 600};
        auto pdus = EncodeSubmit(request);
        ASSERT_TRUE(pdus.ok()) << text << ": " << pdus.error();
        std::string joined;
        for (const EncodedPdu& p : *pdus) {
            auto d = Decode(p.hex, true);
            ASSERT_TRUE(d.ok()) << d.error();
            EXPECT_EQ(d->type, DecodedPdu::Type::Submit);
            EXPECT_EQ(d->number, "+491711234567");
            EXPECT_EQ(d->validityMinutes, 600);
            joined += d->text;
            // Re-encoding a one-part text gives the same hex.
            if (pdus->size() == 1) {
                auto again = EncodeSubmit({.to = d->number,
                                           .text = d->text,
                                           .validityMinutes = d->validityMinutes,
                                           .smsc = d->smsc});
                ASSERT_TRUE(again.ok());
                EXPECT_EQ(again->front().hex, p.hex);
            }
        }
        EXPECT_EQ(joined, text);
    }
}

// ---------------------------------------------------------------------------------------
// Encoding SMS-DELIVER

DeliverRequest FromDecoded(const DecodedPdu& d) {
    DeliverRequest r;
    r.from = d.number;
    r.text = d.coding == Coding::EightBit ? d.data : d.text;
    r.smsc = d.smsc;
    r.timestampUtc = d.timestampUtc.value_or(0);
    r.timezoneQuarterHours = d.timezoneQuarterHours;
    r.udh = d.udh;
    r.coding = d.coding;
    r.messageClass = d.messageClass;
    return r;
}

TEST(EncodeDeliver, DecodeThenEncodeGivesTheSameHex) {
    const char* rows[] = {
        "0791448720003023040DD0E474D81C0EBB010000111011315214000BE474D81C0EBB5DE3771B",
        "00440B919471113254F6000842506070809080"
        "0A0500037A020104160434",
        "00440B919471113254F6000442506070809080"
        "0A0605040B8423F00102FF",
        "00440B919471113254F60000425060708090800A06080412340302C834",
        "00040B919471113254F600114250607080900A"
        "02C834",
    };
    for (const char* hex : rows) {
        auto d = Decode(hex, true);
        ASSERT_TRUE(d.ok()) << hex << ": " << d.error();
        auto again = EncodeDeliver(FromDecoded(*d));
        ASSERT_TRUE(again.ok()) << hex << ": " << again.error();
        EXPECT_EQ(*again, Upper(hex));
    }
}

TEST(EncodeDeliver, SendersOfEveryKind) {
    const std::pair<const char*, int> rows[] = {
        {"+491711234567", 0x91}, {"0171123", 0x81}, {"Tolvo", 0xD0},
        {"Bank 24/7", 0xD0},     {"A€[", 0xD0},     {"12345678901", 0x81},
    };
    for (const auto& [from, type] : rows) {
        auto hex = EncodeDeliver({.from = from, .text = "x", .timestampUtc = 1714972089});
        ASSERT_TRUE(hex.ok()) << from << ": " << hex.error();
        auto d = Decode(*hex, true);
        ASSERT_TRUE(d.ok()) << d.error();
        EXPECT_EQ(d->number, from);
        EXPECT_EQ(d->numberType, type) << from;
        EXPECT_EQ(d->timestampUtc, 1714972089);
    }
    EXPECT_EQ(EncodeDeliver({.from = "Twelve chars", .text = "x"}).error(),
              "sender \"Twelve chars\" is neither a number nor up to 11 GSM characters");
    EXPECT_EQ(EncodeDeliver({.from = "Жук", .text = "x"}).error(),
              "sender \"Жук\" is neither a number nor up to 11 GSM characters");
}

TEST(EncodeDeliver, RefusesWhatDoesNotFit) {
    EXPECT_EQ(EncodeDeliver({.from = "123", .text = std::string(161, 'a')}).error(),
              "text does not fit one message: 161 units of gsm7, room for 160");
    UserDataHeader part{.reference = 1, .part = 1, .parts = 2};
    EXPECT_EQ(EncodeDeliver({.from = "123", .text = std::string(154, 'a'), .udh = part}).error(),
              "text does not fit one message: 154 units of gsm7, room for 153");
    UserDataHeader wrong{.reference = 1, .part = 3, .parts = 2};
    EXPECT_EQ(EncodeDeliver({.from = "123", .text = "x", .udh = wrong}).error(),
              "user data header: concatenation reference 1, part 3 of 2 is not possible");
    EXPECT_EQ(EncodeDeliver({.from = "123", .text = "Ж", .coding = Coding::Gsm7}).error(),
              "text has a character that is not in the GSM 7-bit alphabet (offset 0)");
    EXPECT_EQ(EncodeDeliver({.from = "123", .text = "x", .timezoneQuarterHours = 80}).error(),
              "time zone 80 quarter hours is outside -79..79");
}

TEST(EncodeDeliverParts, SplitsLongTextsWithOneReference) {
    const std::string text = Repeat("Grüße [x] € ", 30);
    auto parts = EncodeDeliverParts({.from = "Tolvo", .text = text, .timestampUtc = 1}, 300);
    ASSERT_TRUE(parts.ok()) << parts.error();
    ASSERT_GT(parts->size(), 1u);
    std::string joined;
    for (std::size_t i = 0; i < parts->size(); ++i) {
        auto d = Decode((*parts)[i], true);
        ASSERT_TRUE(d.ok()) << d.error();
        EXPECT_EQ(d->udh->reference, 300);
        EXPECT_TRUE(d->udh->reference16);
        EXPECT_EQ(d->udh->part, static_cast<int>(i + 1));
        EXPECT_EQ(d->udh->parts, static_cast<int>(parts->size()));
        joined += d->text;
    }
    EXPECT_EQ(joined, text);
    auto single = EncodeDeliverParts({.from = "Tolvo", .text = "short"}, 5);
    ASSERT_TRUE(single.ok());
    ASSERT_EQ(single->size(), 1u);
    EXPECT_FALSE(Decode(single->front(), true)->udh.has_value());
}

// ---------------------------------------------------------------------------------------
// GSM 7-bit helpers

TEST(Gsm7, FitsAndSeptets) {
    EXPECT_TRUE(FitsGsm7("Hello @£$¥ èéùìòÇ ØøÅå Δ_ΦΓΛΩΠΨΣΘΞ ÆæßÉ ¤ ¡ÄÖÑÜ§ ¿äöñüà"));
    EXPECT_TRUE(FitsGsm7("^{}\\[~]|€\f\n\r"));
    EXPECT_TRUE(FitsGsm7(""));
    EXPECT_FALSE(FitsGsm7("ç"));  // only the capital is in the table
    EXPECT_FALSE(FitsGsm7("`"));
    EXPECT_FALSE(FitsGsm7(std::string("\0", 1)));
    EXPECT_FALSE(FitsGsm7("\xFF"));

    auto septets = TextToSeptets("A€@");
    ASSERT_TRUE(septets.ok());
    EXPECT_EQ(*septets, (std::vector<std::uint8_t>{0x41, 0x1B, 0x65, 0x00}));
    EXPECT_EQ(TextToSeptets("Ж").error(), "character at offset 0 is not in the GSM 7-bit alphabet");
}

TEST(Gsm7, EscapeSequencesWhenDecoding) {
    const std::pair<std::vector<std::uint8_t>, const char*> rows[] = {
        {{0x1B, 0x65}, "€"},        {{0x1B, 0x41}, "A"},   // no extension: the base character
        {{0x1B, 0x1B, 0x41}, " A"}, {{0x41, 0x1B}, "A "},  // a lone escape at the end
        {{0x1B, 0x0A}, "\f"},       {{0x00, 0x7F}, "@à"},
    };
    for (const auto& [septets, text] : rows)
        EXPECT_EQ(SeptetsToText(septets), text);
}

}  // namespace
}  // namespace tolvo::pdu
