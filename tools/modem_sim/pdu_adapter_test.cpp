#include "tools/modem_sim/pdu_adapter.h"

#include <gtest/gtest.h>

namespace tolvo::modem_sim {
namespace {

constexpr const char* kSubmit =
    "069194710000001100099194214365F70000FF10C8329BFD0699E5EF36E81C6EB7EB";
constexpr const char* kDeliverTpdu = "040C9194710600403400004210321254650005C8329BFD06";

TEST(PduAdapter, AcceptsASubmitOfTheGivenLength) {
    Result<AcceptedPdu> pdu = CheckSubmitPdu(kSubmit, 27);
    ASSERT_TRUE(pdu.ok()) << pdu.error();
    EXPECT_EQ(pdu->to, "+491234567");
    EXPECT_EQ(pdu->text, "Hello from gammu");
    EXPECT_EQ(pdu->coding, pdu::Coding::Gsm7);
    EXPECT_FALSE(pdu->udh.has_value());
    // Lower case is accepted and logged upper case.
    std::string lower = kSubmit;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(c));
    EXPECT_EQ(CheckSubmitPdu(lower, 27)->pdu, kSubmit);
}

TEST(PduAdapter, RefusesBadSubmits) {
    std::string submit = kSubmit;
    EXPECT_FALSE(CheckSubmitPdu(submit, 26).ok());
    EXPECT_FALSE(CheckSubmitPdu(submit + "0", 27).ok());
    EXPECT_FALSE(CheckSubmitPdu(submit.substr(0, 40), 13).ok());
    EXPECT_FALSE(CheckSubmitPdu("", 0).ok());
    EXPECT_FALSE(CheckSubmitPdu("0A91", 1).ok());
    EXPECT_FALSE(CheckSubmitPdu(std::string("00") + kDeliverTpdu, 24).ok());
}

TEST(PduAdapter, InjectedPduWithOrWithoutServiceCentre) {
    Result<StoredMessage> bare = PrepareInjectedPdu(kDeliverTpdu, "+4917000000");
    ASSERT_TRUE(bare.ok()) << bare.error();
    EXPECT_EQ(bare->pdu, std::string("06919471000000") + kDeliverTpdu);
    EXPECT_EQ(bare->tpduLength, 24);
    EXPECT_EQ(bare->status, MessageStatus::ReceivedUnread);

    std::string prefixed = std::string("0791947106004034") + kDeliverTpdu;
    Result<StoredMessage> kept = PrepareInjectedPdu(prefixed, "+4917000000");
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(kept->pdu, prefixed);
    EXPECT_EQ(PrepareInjectedPdu(std::string("00") + kDeliverTpdu, "")->pdu,
              std::string("00") + kDeliverTpdu);

    EXPECT_FALSE(PrepareInjectedPdu(kSubmit, "").ok());
    EXPECT_FALSE(PrepareInjectedPdu("0791", "").ok());
    EXPECT_FALSE(PrepareInjectedPdu("zz", "").ok());
}

TEST(PduAdapter, InjectedTextBecomesDeliverParts) {
    Result<std::vector<StoredMessage>> one =
        EncodeInjectedText({"+4915112345678", "Hallo", "+4917000000", 1700000000, 4, 7});
    ASSERT_TRUE(one.ok()) << one.error();
    ASSERT_EQ(one->size(), 1u);
    Result<pdu::DecodedPdu> decoded = pdu::Decode((*one)[0].pdu, true);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->number, "+4915112345678");
    EXPECT_EQ(decoded->text, "Hallo");
    EXPECT_EQ(decoded->smsc, "+4917000000");

    Result<std::vector<StoredMessage>> parts =
        EncodeInjectedText({"Bank", std::string(200, 'x'), "", 1700000000, 0, 7});
    ASSERT_TRUE(parts.ok()) << parts.error();
    ASSERT_EQ(parts->size(), 2u);
    Result<pdu::DecodedPdu> second = pdu::Decode((*parts)[1].pdu, true);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(second->udh.has_value());
    EXPECT_EQ(second->udh->reference, 7);
    EXPECT_EQ(second->udh->part, 2);
}

TEST(PduAdapter, ServiceCentreField) {
    EXPECT_EQ(*EncodeSmscField("+4917000000"), "06919471000000");
    EXPECT_EQ(*EncodeSmscField("12345"), "04812143F5");
    EXPECT_EQ(*EncodeSmscField(""), "00");
    EXPECT_FALSE(EncodeSmscField("+49abc").ok());
    EXPECT_FALSE(EncodeSmscField("+").ok());
}

}  // namespace
}  // namespace tolvo::modem_sim
