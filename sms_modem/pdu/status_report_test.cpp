#include <gtest/gtest.h>

#include <string>

#include "sms_modem/pdu/pdu.h"

namespace tolvo::pdu {
namespace {

// Each vector's fields were checked against python3-gammu's decoder
// (status_report_vectors.py); the first is a widely published example, the others were
// built by hand from TS 23.040 9.2.2.3.
struct ReportCase {
    const char* name;
    const char* hex;
    int reference;
    const char* recipient;
    const char* smsc;
    const char* serviceCentreTime;
    int zone;
    const char* dischargeTime;
    int status;
    DeliveryStatus outcome;
    const char* text;
};

const ReportCase kReports[] = {
    {"PublishedDelivered", "0006D60B911326880736F4111011719551401110117195714000", 214,
     "+31628870634", "", "2011-01-11 17:59:15", 4, "2011-01-11 17:59:17", 0x00,
     DeliveryStatus::Delivered, ""},
    {"InternationalDelivered", "00062A0B919471113254F6425060708090804250607081908000", 42,
     "+49171123456", "", "2024-05-06 07:08:09", 8, "2024-05-06 07:18:09", 0x00,
     DeliveryStatus::Delivered, ""},
    {"NationalCongestion", "0006050B811017214365F7622142011121406221420121004020", 5, "01711234567",
     "", "2026-12-24 10:11:12", 4, "2026-12-24 10:12:00", 0x20, DeliveryStatus::Trying, ""},
    {"SmscIncompatibleDestination",
     "079194710167000006FF0C91947111325476622142329595006221520000100041", 255, "+491711234567",
     "+491710760000", "2026-12-24 23:59:59", 0, "2026-12-25 00:00:01", 0x41, DeliveryStatus::Failed,
     ""},
    {"NoResponseNoMoreTries", "0006000C91447700091032621020304050006210303040500062", 0,
     "+447700900123", "", "2026-01-02 03:04:05", 0, "2026-01-03 03:04:05", 0x62,
     DeliveryStatus::Failed, ""},
    {"ParameterIndicatorWithText",
     "0006070C9194711132547662214201112140622142011102400007000005E8329BFD06", 7, "+491711234567",
     "", "2026-12-24 10:11:12", 4, "2026-12-24 10:11:20", 0x00, DeliveryStatus::Delivered, "hello"},
    // The optional part announced but cut: the mandatory fields still count.
    {"ParameterIndicatorCut", "0006080C9194711132547662214201112140622142011102400007", 8,
     "+491711234567", "", "2026-12-24 10:11:12", 4, "2026-12-24 10:11:20", 0x00,
     DeliveryStatus::Delivered, ""},
    // A reserved status counts as a permanent error.
    {"ReservedStatus", "00062A0B919471113254F64250607080908042506070819080A5", 42, "+49171123456",
     "", "2024-05-06 07:08:09", 8, "2024-05-06 07:18:09", 0xA5, DeliveryStatus::Failed, ""},
};

TEST(StatusReport, DecodesPublicAndHandCheckedVectors) {
    for (const ReportCase& c : kReports) {
        SCOPED_TRACE(c.name);
        const Result<StatusReport> r = DecodeStatusReport(c.hex, true);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->messageReference, c.reference);
        EXPECT_EQ(r->recipient, c.recipient);
        EXPECT_EQ(r->smsc, c.smsc);
        EXPECT_EQ(r->serviceCentreTime, c.serviceCentreTime);
        EXPECT_EQ(r->serviceCentreZone, c.zone);
        EXPECT_EQ(r->dischargeTime, c.dischargeTime);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(ClassifyStatus(r->status), c.outcome);
        EXPECT_EQ(r->text, c.text);
        EXPECT_TRUE(r->dischargeUtc.has_value());
    }
}

TEST(StatusReport, RoundTripsThroughTheEncoder) {
    const StatusReportRequest request{.smsc = "+491710760000",
                                      .messageReference = 200,
                                      .recipient = "+491711234567",
                                      .serviceCentreUtc = 1798200000,
                                      .dischargeUtc = 1798200090,
                                      .timezoneQuarterHours = 4,
                                      .status = 0x46};
    const Result<std::string> hex = EncodeStatusReport(request);
    ASSERT_TRUE(hex.ok()) << hex.error();
    const Result<StatusReport> r = DecodeStatusReport(*hex, true);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->messageReference, 200);
    EXPECT_EQ(r->recipient, "+491711234567");
    EXPECT_EQ(r->serviceCentreUtc, 1798200000);
    EXPECT_EQ(r->dischargeUtc, 1798200090);
    EXPECT_EQ(r->status, 0x46);
    // The general decoder reads it as a status report too.
    const Result<DecodedPdu> general = Decode(*hex, true);
    ASSERT_TRUE(general.ok()) << general.error();
    EXPECT_EQ(general->type, DecodedPdu::Type::StatusReport);
}

TEST(StatusReport, RefusesTruncatedAndCorruptInput) {
    const std::string whole = "00062A0B919471113254F6425060708090804250607081908000";
    // Cut at every octet before TP-ST: always a clear error, never a report.
    for (size_t digits = 0; digits + 2 <= whole.size() - 2; digits += 2) {
        const Result<StatusReport> r = DecodeStatusReport(whole.substr(0, digits), true);
        EXPECT_FALSE(r.ok()) << digits;
        if (!r.ok()) {
            EXPECT_FALSE(r.error().empty());
        }
    }
    struct Bad {
        const char* hex;
        const char* error;
    };
    const Bad bad[] = {
        {"00042A0B919471113254F6425060708090804250607081908000",
         "not an SMS-STATUS-REPORT: TP-MTI 0"},
        {"00012A0B919471113254F6425060708090804250607081908000",
         "not an SMS-STATUS-REPORT: TP-MTI 1"},
        {"00062A0B919471113254F642506070809080425060708190800", nullptr},
        {"00062A0B919471113254F64250607080908042506070819080ZZ", nullptr},
        {"00062A0B919471113254F642506070809080",
         "cannot decode SMS-STATUS-REPORT: PDU too short, cannot read TP-DT: 18 < 25"},
        {"0C062A", nullptr},  // SMSC field longer than there can be
    };
    for (const Bad& b : bad) {
        const Result<StatusReport> r = DecodeStatusReport(b.hex, true);
        ASSERT_FALSE(r.ok()) << b.hex;
        if (b.error) {
            EXPECT_EQ(r.error(), b.error) << b.hex;
        }
    }
}

TEST(StatusReport, ClassifiesEveryStatusRange) {
    const struct {
        int status;
        DeliveryStatus outcome;
    } rows[] = {{0x00, DeliveryStatus::Delivered}, {0x02, DeliveryStatus::Delivered},
                {0x1F, DeliveryStatus::Delivered}, {0x20, DeliveryStatus::Trying},
                {0x3F, DeliveryStatus::Trying},    {0x40, DeliveryStatus::Failed},
                {0x5F, DeliveryStatus::Failed},    {0x60, DeliveryStatus::Failed},
                {0x7F, DeliveryStatus::Failed},    {0x80, DeliveryStatus::Failed},
                {0xFF, DeliveryStatus::Failed}};
    for (const auto& row : rows) {
        EXPECT_EQ(ClassifyStatus(row.status), row.outcome) << row.status;
        EXPECT_FALSE(StatusText(row.status).empty());
    }
}

TEST(StatusReport, SubmitAsksForAReportOnlyWhenTold) {
    for (const bool asked : {false, true}) {
        const auto pdus = EncodeSubmit({.to = "+491711234567",
                                        .text = std::string(200, 'a'),
                                        .reference = 3,
                                        .statusReportRequest = asked});
        ASSERT_TRUE(pdus.ok()) << pdus.error();
        ASSERT_EQ(pdus->size(), 2u);
        for (const EncodedPdu& pdu : *pdus) {
            // After the "00" SMSC field: the first octet, TP-SRR is bit 5.
            const int first = std::stoi(pdu.hex.substr(2, 2), nullptr, 16);
            EXPECT_EQ((first & 0x20) != 0, asked) << pdu.hex;
        }
    }
}

}  // namespace
}  // namespace tolvo::pdu
