// SPDX-License-Identifier: Zlib
// Pass 1: the text's lines shared out to the tracks. A line names its tracks
// (A to F) and gives each of them the rest of the line, comment cut off.
#include "internal.h"

namespace zek::mml::internal {

void shareLines(Ctx& cx, std::string_view text)
{
    int line = 0;
    for (size_t start = 0; start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view s = text.substr(start, end - start);
        start = end + 1;
        s = s.substr(0, s.find(';'));
        size_t at = 0;
        while (at < s.size() && blank((unsigned char)s[at])) ++at;
        if (at == s.size()) continue;  // blank or comment only
        bool named[kTracks] = {};
        bool any = false, ok = true;
        for (; at < s.size() && s[at] >= 'A' && s[at] <= 'F'; ++at) {
            const int t = s[at] - 'A';
            if (named[t]) {
                error(cx, line + 1, int(at) + 1, trackName(t) + " is named twice");
                ok = false;
            }
            named[t] = any = true;
        }
        if (!any) {
            error(cx, line + 1, int(at) + 1, "a line must start with track letters A to F");
            continue;
        }
        if (at < s.size() && !blank((unsigned char)s[at])) {
            error(cx, line + 1, int(at) + 1, "track letters must be followed by blank space");
            continue;
        }
        if (!ok) continue;
        for (int t = 0; t < kTracks; ++t)
            if (named[t]) cx.tracks[t].segs.push_back({s.substr(at), line + 1, int(at) + 1});
    }
}

}  // namespace zek::mml::internal
