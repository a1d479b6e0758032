// auto_list_parse.h -- parses one automation list into a fresh array for the list tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/automation.h"

namespace autotest {

// Parses `text` with `syntax` into a fresh array of `Event`; returns the events it gave and whether an
// "[AUTO]" line reported the list.
template <class Event>
std::vector<Event> parse(const AutoSyntax& syntax, const char* text, const Event* prototype, bool* reported,
                         int capacity = 16) {
    std::vector<Event> events(static_cast<size_t>(capacity));
    AutoEventList list{events.data(), sizeof(Event), capacity, 0};
    testing::internal::CaptureStderr();
    autoParseItems(text, syntax, &list, prototype, "HALVO_AUTO_TEST_SCRIPT");
    *reported = testing::internal::GetCapturedStderr().find("[AUTO]") != std::string::npos;
    events.resize(size_t(list.count));
    return events;
}

} // namespace autotest
