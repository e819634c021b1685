#pragma once
// The log memory's fill and forecast and the comparison with the logger's
// previous readout in the window's German: the status line's words and the
// warning box when the memory is nearly full or records were lost.
#include "form_texts.h"

#include "history/readout_comparison.h"
#include "readout/readout.h"

#include <optional>
#include <string>

namespace trk7700::form {

// 99942 as "99.942".
std::string groupedNumber(size_t value);
// A moment in the local time zone, the zone named: "20.11.2026 09:23 MEZ".
std::string localMinuteWords(int64_t utcSeconds);
// "Speicher 40,0 % voll (99.942 von 249.856 Punkten) · voll nach etwa 208 h ..."
std::string memoryWords(const client::LogMemoryOutcome &memory);
// "800 neue Punkte seit der Auslesung vom 20.11.2026 09:23 MEZ", or why there is nothing to compare with.
std::string comparisonWords(const client::ReadoutComparison &comparison);
// The box after a readout whose memory is at least 90 % full or that lost records.
std::optional<Message> memoryWarning(const std::optional<client::LogMemoryOutcome> &memory,
                                     const client::ReadoutComparison *comparison);

}  // namespace trk7700::form
