#pragma once
#include <string>
#include <vector>

namespace platform {

// Dialog programs take their texts as UTF-8 and refuse, or cut, a file name
// that is not; a file's name is any bytes but '/' and NUL. What they are
// offered is a text with every byte that is not part of valid UTF-8 replaced
// by U+FFFD; a text that is valid already comes back unchanged.
std::string shownText(const std::string& text);

// The path the user meant: when the chosen file's name is the one offered in
// place of `original` (alone or followed by "." and one of `extensions`), the
// same path with `original` in its place; otherwise `chosen` as it is.
std::string meantPath(const std::string& chosen, const std::string& offered, const std::string& original,
    const std::vector<std::string>& extensions);

}  // namespace platform
