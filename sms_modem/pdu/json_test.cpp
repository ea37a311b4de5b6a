#include "sms_modem/pdu/json.h"

#include <gtest/gtest.h>

namespace tolvo::pdu {
namespace {

TEST(JsonQuote, EscapesWhatJsonRequires) {
    const std::pair<std::string, std::string> rows[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"a\nb\rc\td\be\ff", "\"a\\nb\\rc\\td\\be\\ff\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x1F\x7F", "\"\\u0001\\u001f\\u007f\""},
        {"Grüße € 😀 Жд", "\"Grüße € 😀 Жд\""},
        {"bad \xC3 byte", "\"bad \xEF\xBF\xBD byte\""},
        {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"</script>", "\"</script>\""},
    };
    for (const auto& [text, json] : rows)
        EXPECT_EQ(JsonQuote(text), json);
}

}  // namespace
}  // namespace tolvo::pdu
