// The help topics that the console's help buttons open, as paths below the help folder ("\"
// is read as "/"). One table, so every window asks for the page that help/ ships.
#pragma once

#include <QString>
#include <array>

namespace tolvo::console::help_topics {

// Main window "&Help", by the index of the current tab of SSTab1.
inline constexpr std::array<const char*, 8> kTabs = {
    "configuration_and_settings\\startport.htm",              // 0 Services
    "configuration_and_settings\\portconfig.htm",             // 1 Configuration
    "configuration_and_settings\\security.htm",               // 2 Preferences
    "testing.htm",                                            // 3 Diagnostics
    "sending_receiving\\using_command_line\\cmdsendsms.htm",  // 4 Command Line
    "incomingrules.htm",                                      // 5 Incoming Rules
    "schedule\\scheduleconfig.htm",                           // 6 Scheduler
    "support.htm",                                            // 7 About
};

inline constexpr const char* kAddPort =
    "configuration_and_settings\\portconfiguration\\addport.htm";
inline constexpr const char* kEditPort =
    "configuration_and_settings\\portconfiguration\\editport.htm";
inline constexpr const char* kNewKeyword = "incomingrules\\keywordconfig.htm";
inline constexpr const char* kRoutingRules = "sending_receiving\\routingrules.htm";
inline constexpr const char* kParameter =
    "sending_receiving\\using_command_line\\sendsms\\configswitch.htm";
inline constexpr const char* kAddressBook =
    "sending_receiving\\using_command_line\\sendsms\\addressbook.htm";
inline constexpr const char* kTray = "startstop_derovor\\closehide.htm";

// The contents page that "Home" and F1 in the help window show.
inline constexpr const char* kContents = "index.htm";

// The topic of a main window tab; empty for an index outside the tab strip.
inline QString TabTopic(int tab) {
    if (tab < 0 || tab >= static_cast<int>(kTabs.size())) return {};
    return QString::fromLatin1(kTabs[static_cast<size_t>(tab)]);
}

}  // namespace tolvo::console::help_topics
