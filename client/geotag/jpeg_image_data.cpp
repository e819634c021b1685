#include "geotag/jpeg_image_data.h"

namespace trk7700::client {

size_t jpegImageDataOffset(std::string_view bytes)
{
    const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 4 || byteAt(0) != 0xFF || byteAt(1) != 0xD8) return kNoJpegImageData;
    size_t at = 2;
    for (;;) {
        // Markers may be padded with any number of 0xFF bytes.
        if (at >= bytes.size() || byteAt(at) != 0xFF) return kNoJpegImageData;
        while (at < bytes.size() && byteAt(at) == 0xFF) ++at;
        if (at >= bytes.size()) return kNoJpegImageData;
        const unsigned char marker = byteAt(at);
        const size_t markerStart = at - 1;
        ++at;
        if (marker == 0xD9) return kNoJpegImageData;  // the end before any scan
        // Markers without a length: the restart markers and TEM.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        if (at + 2 > bytes.size()) return kNoJpegImageData;
        const size_t length = static_cast<size_t>(byteAt(at)) << 8 | byteAt(at + 1);
        if (length < 2 || at + length > bytes.size()) return kNoJpegImageData;
        if (marker == 0xDA) {
            // The scan's entropy-coded data follows; it ends with an end-of-image marker.
            for (size_t i = at + length; i + 1 < bytes.size(); ++i)
                if (byteAt(i) == 0xFF && byteAt(i + 1) == 0xD9) return markerStart;
            return kNoJpegImageData;
        }
        at += length;
    }
}

std::string_view jpegImageData(std::string_view bytes)
{
    const size_t offset = jpegImageDataOffset(bytes);
    return offset == kNoJpegImageData ? std::string_view() : bytes.substr(offset);
}

}  // namespace trk7700::client
