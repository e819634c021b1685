/*
 * Escapes text into a new string one character at a time: &, <, > and the double quote become
 * references, the apostrophe only for HTML.
 */
#include "track/markup_text.h"

namespace trk7700::client {

std::string escapeMarkup(std::string_view text, Markup markup)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The cast to unsigned char lets bytes above 0x7F, such as those of UTF-8, pass unchanged.
        if (markup == Markup::xml && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)) {
            out += '?';
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'':
            if (markup == Markup::html)
                out += "&#39;";
            else
                out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace trk7700::client
