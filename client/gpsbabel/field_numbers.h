#pragma once
// The numbers of a GGA or RMC sentence's fields as GPSBabel's inputs take
// them: a position field as degrees, a value field as its leading number.
#include <string_view>

namespace trk7700::client {

// "4807.0380" with "N" as degrees (south and west negative); NAN when the
// value is not a number throughout or too short for its degree digits
// (2 for a latitude, 3 for a longitude).
double positionDegrees(std::string_view value, std::string_view hemisphere, int degreeDigits);

// A number field as GPSBabel reads it (its leading number); false when empty.
bool leadingNumber(std::string_view text, double &value);

}  // namespace trk7700::client
