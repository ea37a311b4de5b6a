// When the receive work lists the modem memory, and what the modem's own announcements ask
// for. The modem is kept set up for the engine's life and announces what it stores (+CMTI,
// +CDSI); the memory is listed at start, at once after an announcement or a new set-up of the
// modem, every cycle for a modem that announces nothing, and otherwise every ListEvery seconds
// for modems that lose announcements.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/port_files.h"
#include "sms_modem/sms/sms_modem.h"

namespace tolvo::engine {

constexpr std::chrono::seconds kDefaultListEvery{60};

// The ListEvery setting: 1 to 86400 s; the default for anything else.
std::chrono::seconds ListEveryOf(const PortSettings& settings);

class ListingPlan {
  public:
    using Instant = std::chrono::steady_clock::time_point;

    explicit ListingPlan(std::chrono::seconds every) : every_(every) {}

    // An announcement, or a modem set up afresh: list at the next chance.
    void Ask() { asked_ = true; }
    bool Asked() const { return asked_; }
    // Whether a listing is due now for a modem that announces (`announcing`) or not.
    bool Due(Instant now, bool announcing) const { return !announcing || asked_ || now >= next_; }
    // A listing begins: an announcement that comes during it asks for another.
    void Listing(Instant now) {
        asked_ = false;
        next_ = now + every_;
    }

  private:
    std::chrono::seconds every_;
    bool asked_ = true;  // at start
    Instant next_{};
};

// What a run of indications asks for: a listing (+CMTI, +CDSI), a new set-up (the modem
// started again). Each status report given whole (+CDS: with its PDU) goes to `statusReport`.
struct IndicationOutcome {
    bool list = false;
    bool restarted = false;
};
IndicationOutcome HandleIndications(const std::vector<sms::Indication>& indications,
                                    const std::function<void(const std::string&)>& statusReport);

}  // namespace tolvo::engine
