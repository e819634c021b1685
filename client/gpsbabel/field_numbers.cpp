/*
 * Converts number fields held as string views into doubles, copying each into a terminated buffer
 * because strtod needs one. positionDegrees reads positions written as degrees followed by
 * minutes, and leadingNumber reads the number a field starts with.
 */
#include "gpsbabel/field_numbers.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace trk7700::client {
namespace {

// strtod needs a terminated text: a field is copied into a small buffer,
// longer ones (no number field is) into a string.
template <typename Parse>
auto withTerminated(std::string_view text, Parse parse)
{
    char small[48];
    if (text.size() < sizeof small) {
        text.copy(small, text.size());
        small[text.size()] = '\0';
        return parse(static_cast<const char *>(small));
    }
    const std::string copy(text);
    return parse(copy.c_str());
}

}  // namespace

double positionDegrees(std::string_view value, std::string_view hemisphere, int degreeDigits)
{
    // The degree digits plus two minute digits are the least accepted, so "512" with two degree
    // digits gives NaN.
    if (value.size() < static_cast<size_t>(degreeDigits) + 2) return NAN;
    const double whole = withTerminated(value, [](const char *text) {
        char *end = nullptr;
        const double number = std::strtod(text, &end);
        // The whole field must be the number; any trailing character gives NaN.
        return end == text || *end != '\0' ? NAN : number;
    });
    if (std::isnan(whole)) return NAN;
    // The part above the hundreds is degrees and the rest is minutes: 4807.038 gives 48 + 7.038 /
    // 60 = 48.1173, made negative for S or W.
    const double d = std::floor(whole / 100.0);
    const double result = d + (whole - d * 100.0) / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -result : result;
}

bool leadingNumber(std::string_view text, double &value)
{
    if (text.empty()) return false;
    // Only the leading number counts; whatever follows it is ignored.
    value = withTerminated(text, [](const char *terminated) { return std::strtod(terminated, nullptr); });
    return true;
}

}  // namespace trk7700::client
