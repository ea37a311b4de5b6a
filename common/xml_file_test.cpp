#include "common/xml_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/testing/temp_folder.h"

namespace tolvo {
namespace {

TEST(ParseXml, TakesTheFirstNodeAsRootOrSaysWhyNot) {
    const struct {
        const char* text;
        const char* root;  // nullptr: an error containing `error`
        const char* error;
    } cases[] = {
        {"<Msg><Dest>1</Dest></Msg>", "Msg", ""},
        {"\xef\xbb\xbf<Msg/>", "Msg", ""},  // byte-order mark
        {"  \r\n<Settings/>", "Settings", ""},
        {"", nullptr, "empty"},
        {"   ", nullptr, "empty"},
        {"<?xml version=\"1.0\"?><Msg/>", nullptr, "XML declaration"},
        {"<!-- note --><Msg/>", nullptr, "comment"},
        {"<Msg><Dest></Msg>", nullptr, "not well-formed"},
        {"just text", nullptr, "no element"},
    };
    for (const auto& c : cases) {
        const Result<XmlDocument> document = ParseXml(c.text);
        if (c.root != nullptr) {
            ASSERT_TRUE(document.ok()) << c.text << ": " << document.error();
            EXPECT_STREQ(document->root().name(), c.root);
        } else {
            ASSERT_FALSE(document.ok()) << c.text;
            EXPECT_NE(document.error().find(c.error), std::string::npos) << document.error();
        }
    }
}

TEST(SerializeElement, WritesTheRootAloneWithoutWhiteSpace) {
    XmlDocument document = NewXmlDocument("Msg");
    document.root().append_child("Dest").text().set("+4912345");
    document.root().append_child("MsgTxt").text().set("A&amp;B\r\rMSG1/2");
    document.root().append_child("MsgTime");
    const std::string text = SerializeElement(document.root());
    EXPECT_EQ(text,
              "<Msg><Dest>+4912345</Dest><MsgTxt>A&amp;amp;B\r\rMSG1/2</MsgTxt><MsgTime/>"
              "</Msg>");
    const Result<XmlDocument> back = ParseXml(text);
    ASSERT_TRUE(back.ok());
    EXPECT_STREQ(back->root().child("MsgTxt").text().get(), "A&amp;B\r\rMSG1/2");
}

TEST(ReadXmlFile, ReadsAWindows1252FileWithoutLoss) {
    const TempFolder folder;
    const std::string path = folder.Write("cp1252.xml",
                                          "<Msg><MsgTxt>Gr\xfc\xdf"
                                          "e \x80 5 \x93ok\x94</MsgTxt></Msg>");
    const Result<XmlDocument> document = ReadXmlFile(path);
    ASSERT_TRUE(document.ok()) << document.error();
    EXPECT_STREQ(document->root().child("MsgTxt").text().get(), "Grüße € 5 “ok”");
}

TEST(ReadXmlFile, NamesTheFileInItsError) {
    const TempFolder folder;
    const Result<XmlDocument> missing = ReadXmlFile(folder / "none.xml");
    EXPECT_NE(missing.error().find("none.xml"), std::string::npos);
    const Result<XmlDocument> broken = ReadXmlFile(folder.Write("b.xml", "<a>"));
    EXPECT_NE(broken.error().find("b.xml: not well-formed"), std::string::npos) << broken.error();
}

TEST(UpdateXmlFile, ChangesExistingElementsAndNeverAddsOne) {
    const TempFolder folder;
    const std::string path = folder.Write("s.xml",
                                          "<Settings><status>old</status><Baud>9600"
                                          "</Baud><Status>x</Status></Settings>");
    ASSERT_TRUE(UpdateXmlFile(path, [](pugi::xml_node root) {
                    EXPECT_EQ(SetChildTexts(root, "STATUS", "new", NameMatch::IgnoreCase), 2);
                    EXPECT_EQ(SetChildTexts(root, "PIN", "1234", NameMatch::Exact), 0);
                    EXPECT_EQ(SetChildTexts(root, "baud", "19200", NameMatch::Exact), 0);
                }).ok());
    EXPECT_EQ(FileText(path),
              "<Settings><status>new</status><Baud>9600</Baud><Status>new</Status></Settings>");
    EXPECT_FALSE(UpdateXmlFile(folder / "missing.xml", [](pugi::xml_node) {}).ok());
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(UpdateXmlFile, AnOwnerOnlyFileStaysOwnerOnly) {
    const TempFolder folder;
    const std::string path = folder / "Security.xml";
    XmlDocument document = NewXmlDocument("Login");
    document.root().append_child("Pwd").text().set("secret");
    for (const Existing existing : {Existing::Keep, Existing::Replace}) {
        ASSERT_TRUE(WriteXmlFile(path, document.root(), Durability::Flushed, existing,
                                 FileAccess::OwnerOnly)
                        .ok());
        EXPECT_EQ(ModeOf(path), 0600u);
    }
    ASSERT_TRUE(UpdateXmlFile(
                    path, [](pugi::xml_node root) { root.child("Pwd").text().set("other"); },
                    Durability::Flushed, FileAccess::OwnerOnly)
                    .ok());
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(FileText(path), "<Login><Pwd>other</Pwd></Login>");
    // A shared file rewritten as such stays readable by every program.
    const std::string shared = folder.Write("s.xml", "<Settings/>");
    ASSERT_TRUE(UpdateXmlFile(shared, [](pugi::xml_node) {}).ok());
    EXPECT_EQ(ModeOf(shared), 0644u);
}

}  // namespace
}  // namespace tolvo
