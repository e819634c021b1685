#pragma once
// The map page's own style and script, which draw the data mapPageHtml puts
// before them: the trips, the rest line, the marks, the zone's offsets.

namespace trk7700::client {

extern const char *const kMapPageStyle;
extern const char *const kMapPageScript;

// The altitude code of a point that has none, in the points of a trip: far
// beyond any change of altitude between two records.
inline constexpr long kNoAltitudeCode = 1L << 20;

}  // namespace trk7700::client
