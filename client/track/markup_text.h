#pragma once
// Text placed in markup: the GPX file's waypoint names (XML) and the map
// page's titles and marks (HTML), with every character that would end a value
// or open a tag or a reference written as a reference.
#include <string>
#include <string_view>

namespace trk7700::client {

// XML cannot hold control characters at all, not even as references: they
// become '?'. HTML keeps them and also escapes the apostrophe (the page puts
// texts into single-quoted script strings).
enum class Markup { xml, html };

std::string escapeMarkup(std::string_view text, Markup markup);

}  // namespace trk7700::client
