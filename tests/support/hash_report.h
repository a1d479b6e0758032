// hash_report.h -- reading a state-hash report the built program wrote.
#pragma once
#include <string>
#include <vector>

#include "support/text_pattern.h"

namespace testsupport {

// The report's "hash", empty when there is none.
inline std::string hashOfReport(const std::string& report) {
    const std::vector<std::string> m = TextPattern("\"hash\": \"([0-9a-f]{16})\"").search(report);
    return m.empty() ? "" : m[1];
}

} // namespace testsupport
