/*
 * Replaces every byte that is not part of a valid UTF-8 sequence with U+FFFD, so a file name can
 * be offered to a dialog program, and maps the name the user then picked back to the raw original.
 * sequenceAt judges one sequence at a time; shownText walks the text with it; meantPath works on
 * its own.
 */
#include "platform/desktop/ShownName.h"

#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

    // Length of the valid UTF-8 sequence at p, or 0: overlong forms,
    // surrogates and values beyond U+10FFFF are not valid either.
    size_t sequenceAt(const unsigned char* p, size_t left)
    {
        const unsigned lead = p[0];
        if (lead < 0x80)
            return 1;
        size_t length = 0;
        uint32_t value = 0, least = 0;
        // C0 and C1 are left out here because any two-byte value they start is overlong; the other
        // overlong forms are caught by `least`. Example: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9,
        // which is at least 0x80, so the length is 2.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, value = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, value = lead & 0x07, least = 0x10000;
        } else {
            return 0;
        }
        if (left < length)
            return 0;
        for (size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return 0;
            value = value << 6 | (p[i] & 0x3Fu);
        }
        // E0 80 80 decodes to 0 (below 0x800) and ED A0 80 to 0xD800 (a surrogate), so both return
        // 0.
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return 0;
        return length;
    }

}  // namespace

std::string shownText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        const size_t n = sequenceAt(p + at, text.size() - at);
        // Only one byte is skipped per replacement, so "a\xE2\x82" becomes "a" followed by two
        // U+FFFD: E2 lacks its third byte, and 82 cannot lead a sequence.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
        } else {
            out.append(text, at, n);
            at += n;
        }
    }
    return out;
}

std::string meantPath(const std::string& chosen, const std::string& offered, const std::string& original,
    const std::vector<std::string>& extensions)
{
    // An offered name equal to the original was never changed, so whatever was chosen is taken as
    // it stands.
    if (offered == original)
        return chosen;
    const size_t slash = chosen.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = chosen.substr(start);
    // A name shorter than `offered`, or one that does not begin with it, is kept as chosen.
    if (name.compare(0, offered.size(), offered) != 0)
        return chosen;
    const std::string rest = name.substr(offered.size());
    bool kept = rest.empty();
    for (const std::string& e : extensions)
        kept = kept || (!e.empty() && rest == "." + e);
    // Example: offered "ab", original "ab\xFF", chosen "/d/ab.mid" and extensions {"mid"} give
    // "/d/ab\xFF.mid"; a typed "/d/abc" has rest "c" and is returned unchanged.
    return kept ? chosen.substr(0, start) + original + rest : chosen;
}

}  // namespace platform
