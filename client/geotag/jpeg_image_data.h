#pragma once
// Where a JPEG's picture data lies: writing a photo's position changes only
// the segments before it, so the check after writing compares these bytes.
#include <cstddef>
#include <string_view>

namespace trk7700::client {

inline constexpr size_t kNoJpegImageData = static_cast<size_t>(-1);

// The offset of the first start-of-scan marker, from where the picture data
// runs to the end; kNoJpegImageData when the bytes are no whole JPEG: no
// start-of-image marker, a segment running past the end, no scan, or no
// end-of-image marker after it (a file cut short).
size_t jpegImageDataOffset(std::string_view bytes);

// The picture data itself (empty for no whole JPEG).
std::string_view jpegImageData(std::string_view bytes);

}  // namespace trk7700::client
