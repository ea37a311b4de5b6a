// libFuzzer target: any bytes from a modem give a reply or an error, never a crash; the
// reply parsers give a value or an error text for whatever lines come.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sms_modem/at/at_parsers.h"
#include "sms_modem/at/at_reply.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

template <typename T>
void CheckResult(const tolvo::Result<T>& result) {
    Check(result.ok() != !result.error().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* command : {"AT+CMGL=4", "AT+CPMS=\"SM\"", "AT+CMGS=23"}) {
        const tolvo::at::ParsedReply parsed = tolvo::at::ParseReply(command, text);
        Check(parsed.reply.has_value() != !parsed.error.empty());
        if (!parsed.reply) continue;
        CheckResult(tolvo::at::ParseCmglReply(parsed.reply->lines));
        CheckResult(tolvo::at::ParseCpmsReply(parsed.reply->lines));
        CheckResult(tolvo::at::ParseCmgsReply(parsed.reply->lines));
    }
    // The same bytes split at every tenth byte, as reads may split them.
    tolvo::at::AtReplyReader reader("AT+CMGS=23", tolvo::at::AtReplyReader::Prompt::Expected);
    for (size_t at = 0; at < size; at += 10) {
        reader.Feed(text.substr(at, 10));
        if (reader.state() == tolvo::at::AtReplyReader::State::Prompt) reader.ExpectFinal("00");
    }
    (void)reader.Sample();
    return 0;
}
