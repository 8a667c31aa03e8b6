/*
 * Turns X input into the editor's terms: keysyms become the editor's virtual key codes, and a
 * dropped text/uri-list becomes the local path of its first file. virtualKeyFromKeysym checks
 * contiguous keysym ranges first, then a table, and returns 0 for any key it has no code for;
 * dispatch drops such keys. firstFileOfUriList scans the list line by line, skips lines that are
 * not local file URIs, and percent-decodes the first one that remains.
 */
#include <X11/keysym.h>

#include <string_view>

#include "platform/x11/X11WindowSystem.h"

namespace platform {

// Both cases of a letter give the upper-case code ('a' and 'A' both give 'A'), so Shift does not
// change which key is reported.
int32_t virtualKeyFromKeysym(unsigned long keysym)
{
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<int32_t>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<int32_t>('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<int32_t>('0' + (keysym - XK_0));
    // Function keys are contiguous from F1, so F3 gives 0x70 + 2 = 0x72.
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return static_cast<int32_t>(0x70 + (keysym - XK_F1));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return static_cast<int32_t>(0x60 + (keysym - XK_KP_0));
    switch (keysym) {
    case XK_BackSpace: return 0x08;
    case XK_Tab:
    // Shift+Tab arrives as ISO_Left_Tab and is still reported as Tab.
    case XK_ISO_Left_Tab: return 0x09;
    case XK_Return:
    case XK_KP_Enter: return 0x0D;
    case XK_Shift_L:
    case XK_Shift_R: return 0x10;
    case XK_Control_L:
    case XK_Control_R: return 0x11;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return 0x12;
    case XK_Pause: return 0x13;
    case XK_Caps_Lock: return 0x14;
    case XK_Escape: return 0x1B;
    case XK_space: return 0x20;
    case XK_Prior:
    case XK_KP_Prior: return 0x21;
    case XK_Next:
    case XK_KP_Next: return 0x22;
    case XK_End:
    case XK_KP_End: return 0x23;
    case XK_Home:
    case XK_KP_Home: return 0x24;
    case XK_Left:
    case XK_KP_Left: return 0x25;
    case XK_Up:
    case XK_KP_Up: return 0x26;
    case XK_Right:
    case XK_KP_Right: return 0x27;
    case XK_Down:
    case XK_KP_Down: return 0x28;
    case XK_Insert:
    case XK_KP_Insert: return 0x2D;
    case XK_Delete:
    case XK_KP_Delete: return 0x2E;
    case XK_KP_Multiply: return 0x6A;
    case XK_KP_Add: return 0x6B;
    case XK_KP_Subtract: return 0x6D;
    case XK_KP_Decimal: return 0x6E;
    case XK_KP_Divide: return 0x6F;
    case XK_Num_Lock: return 0x90;
    case XK_Scroll_Lock: return 0x91;
    case XK_semicolon: return 0xBA;
    case XK_equal:
    // Equal and plus share one key, so both give the same code.
    case XK_plus: return 0xBB;
    case XK_comma: return 0xBC;
    case XK_minus: return 0xBD;
    case XK_period: return 0xBE;
    case XK_slash: return 0xBF;
    case XK_grave: return 0xC0;
    case XK_bracketleft: return 0xDB;
    case XK_backslash: return 0xDC;
    case XK_bracketright: return 0xDD;
    case XK_apostrophe: return 0xDE;
    default: return 0;
    }
}

namespace {
    // Gives the digit's value, or -1 when the character is not a hex digit.
    int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
}  // namespace

// The size bounds the scan, so the data need not end in a NUL; a NUL inside it ends the current
// line. Returns an empty string when no line gives a usable local path.
std::string firstFileOfUriList(const char* data, size_t size)
{
    if (data == nullptr)
        return {};
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && data[end] != '\n' && data[end] != '\r' && data[end] != '\0')
            ++end;
        const std::string_view line(data + pos, end - pos);
        // This steps over exactly one terminator. With CRLF, the LF then forms an empty line,
        // which the scheme check below skips.
        pos = end + 1;
        // Comments, and URIs of other schemes, are passed over.
        constexpr std::string_view kScheme = "file://";
        if (line.size() <= kScheme.size() || line.substr(0, kScheme.size()) != kScheme)
            continue;
        std::string_view rest = line.substr(kScheme.size());
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            continue;
        // A file on another host is no file of ours.
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            continue;
        rest = rest.substr(slash);
        std::string path;
        path.reserve(rest.size());
        bool bad = false;
        for (size_t i = 0; i < rest.size(); ++i) {
            // An escape is decoded only when both hex digits follow it. "%20" becomes a space,
            // while a trailing "%2" is copied as it stands.
            if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
                const char c = static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
                if (c == '\0') {
                    bad = true;  // a path cannot hold a NUL; the URI is broken
                    break;
                }
                path.push_back(c);
                i += 2;
            } else {
                path.push_back(rest[i]);
            }
        }
        // A URI that decodes to a NUL is dropped, and the scan moves on to the next line.
        if (!bad)
            return path;
    }
    return {};
}

}  // namespace platform
