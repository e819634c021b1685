/*
 * Builds the script that adds placed photos to the map page. mapPhotosScript writes each photo as
 * an object literal (position, name, local time) in a `photos` array, then appends the fixed layer
 * script that draws them. That layer script uses `photos` and the page's `map`, so the output must
 * run after the map exists. Every text value goes through scriptString, so a name cannot end its
 * string early.
 */
#include "figures/map_page_photos.h"

#include "figures/track_statistics.h"

#include <cstdio>

namespace trk7700::client {
namespace {

// A script string in which only letters, digits and a few harmless
// characters stand as they are: a photo's name may hold anything.
std::string scriptString(const std::string &text)
{
    // Single quotes are used so that a quote inside the text, like any other character outside the
    // kept set, is written as an escape. For example, `'` becomes \x27.
    std::string out = "'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes at or above 0x80 are copied unchanged, so the UTF-8 bytes of a non-ASCII name
        // reach the page whole.
        if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            byte == ' ' || byte == '.' || byte == '-' || byte == '_' || byte == ':' || byte == ',' || byte >= 0x80) {
            out += c;
        } else {
            // "\xhh" plus its terminator is five bytes, which fits in eight.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        }
    }
    return out + "'";
}

// Each photo as a round marker above the track's lines, named with its time.
const char *const kPhotoLayer = R"(
(function () {
  const style = document.createElement('style');
  style.textContent = '.trk-photo { background: #c2185b; border: 2px solid #fff; border-radius: 50%;'
    + ' box-shadow: 0 0 2px #000; box-sizing: border-box; }';
  document.head.appendChild(style);
  photos.forEach(function (p) {
    const text = p.name + ', ' + p.time;
    const popup = document.createElement('div');
    popup.textContent = text;  // a name is text, never markup
    L.marker([p.lat, p.lon], { title: text, icon: L.divIcon({ className: 'trk-photo', iconSize: [14, 14] }),
      zIndexOffset: 1000 }).bindPopup(popup).addTo(map);
  });
  document.body.setAttribute('data-photos', photos.length);
})();
)";

}  // namespace

std::string mapPhotosScript(const std::vector<MapPhoto> &photos)
{
    // With no photos, nothing is added, so the page defines no `photos` array and runs no photo
    // layer.
    if (photos.empty()) return {};
    const std::string zone = localZoneName();
    std::string script = "const photos = [\n";
    for (const auto &photo : photos) {
        // Only the start is set, so cell 0 of tripFigureCells is the photo's time as the table
        // prints a trip's start. The zone name is added after it.
        TripStatistics at;
        at.start = photo.utcSeconds;
        char position[80];
        std::snprintf(position, sizeof position, "lat: %.6f, lon: %.6f", photo.latitude, photo.longitude);
        script += "{" + std::string(position) + ", name: " + scriptString(photo.name) +
                  ", time: " + scriptString(tripFigureCells(at)[0] + " " + zone) + "},\n";
    }
    // The trailing comma after the last object is allowed in a script array literal.
    return script + "];\n" + kPhotoLayer;
}

}  // namespace trk7700::client
