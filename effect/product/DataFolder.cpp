#include "effect/product/DataFolder.h"

#include "framework/engine/CPluginWrapper.h"
#include "framework/util/CFileStreamer.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace datafolder {
namespace {

    constexpr char kConfRelative[] = "Ostravelin/Tambrell.conf";
    constexpr char kKey[] = "rootFolder";
    // A configuration file is a handful of lines; anything larger is not one.
    constexpr int32_t kConfMax = 64 * 1024;
    constexpr size_t kPathMax = PATH_MAX;

    bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Copies src into out when it fits, cutting trailing slashes (but keeping "/").
    bool storeFolder(const char* src, size_t len, char* out, size_t outSize)
    {
        while (len > 1 && src[len - 1] == '/')
            --len;
        if (len == 0 || out == nullptr || len >= outSize)
            return false;
        std::memcpy(out, src, len);
        out[len] = '\0';
        return true;
    }

    // The value of a "rootFolder = value" line (blanks around both allowed),
    // or null for comments, blank lines and other keys.
    const char* valueOfRootKey(char* line)
    {
        char* p = line;
        while (isBlank(*p))
            ++p;
        if (*p == '#' || *p == ';' || *p == '\0')
            return nullptr;
        char* eq = std::strchr(p, '=');
        if (eq == nullptr)
            return nullptr;
        char* keyEnd = eq;
        while (keyEnd > p && isBlank(keyEnd[-1]))
            --keyEnd;
        if (static_cast<size_t>(keyEnd - p) != sizeof kKey - 1 || std::strncmp(p, kKey, sizeof kKey - 1) != 0)
            return nullptr;
        const char* value = eq + 1;
        while (isBlank(*value))
            ++value;
        return value;
    }

    bool tryConfIn(const char* base, const char* suffix, char* out, size_t outSize)
    {
        // XDG folders are absolute; anything else is to be ignored.
        if (base == nullptr || base[0] != '/')
            return false;
        char path[kPathMax];
        const int n = std::snprintf(path, sizeof path, "%s%s/%s", base, suffix, kConfRelative);
        if (n < 0 || static_cast<size_t>(n) >= sizeof path)
            return false;
        return readRootFolderFrom(path, out, outSize);
    }

}  // namespace

bool readRootFolderFrom(const char* confPath, char* out, size_t outSize)
{
    if (confPath == nullptr || out == nullptr || outSize == 0)
        return false;
    // Only a regular file of sane size is read: a FIFO would block the host
    // while it creates the plug-in, and a device such as /dev/zero never ends.
    CFileStreamer file;
    if (!file.open(confPath, "rb"))
        return false;
    const int32_t size = file.getSize();
    if (size <= 0 || size > kConfMax)
        return false;
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + 1]());
    if (!text || !file.read(text.get(), size))
        return false;
    file.close();

    char* line = text.get();
    const char* const end = text.get() + size;
    while (line < end) {
        char* next = static_cast<char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (next != nullptr)
            *next = '\0';
        if (const char* value = valueOfRootKey(line)) {
            size_t vlen = std::strlen(value);
            while (vlen > 0 && isBlank(value[vlen - 1]))
                --vlen;
            if (storeFolder(value, vlen, out, outSize))
                return true;
        }
        if (next == nullptr)
            break;
        line = next + 1;
    }
    return false;
}

bool findConfiguredRoot(char* out, size_t outSize)
{
    const char* home = std::getenv("XDG_CONFIG_HOME");
    if (home != nullptr && home[0] == '/') {
        if (tryConfIn(home, "", out, outSize))
            return true;
    } else if (tryConfIn(std::getenv("HOME"), "/.config", out, outSize)) {
        return true;
    }

    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs == nullptr || dirs[0] == '\0')
        dirs = "/etc/xdg";
    char one[kPathMax];
    const char* p = dirs;
    while (*p != '\0') {
        const char* colon = std::strchr(p, ':');
        const size_t len = colon ? static_cast<size_t>(colon - p) : std::strlen(p);
        if (len > 0 && len < sizeof one) {
            std::memcpy(one, p, len);
            one[len] = '\0';
            if (tryConfIn(one, "", out, outSize))
                return true;
        }
        if (colon == nullptr)
            break;
        p = colon + 1;
    }
    return false;
}

bool libraryFolder(char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0)
        return false;
    char path[kPathMax] = {};
    Dl_info info {};
    // The loader may report a path relative to the folder the process started
    // in, which need not be the current one any more; make it absolute.
    const bool found = dladdr(reinterpret_cast<void*>(&libraryFolder), &info) != 0 && info.dli_fname != nullptr
        && std::strchr(info.dli_fname, '/') != nullptr;
    if (found && info.dli_fname[0] == '/') {
        std::snprintf(path, sizeof path, "%s", info.dli_fname);
    } else if (found && realpath(info.dli_fname, path) != nullptr) {
        // resolved in place
    } else {
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0)
            return false;
        path[n] = '\0';
    }
    const char* slash = std::strrchr(path, '/');
    const size_t len = slash == nullptr ? std::strlen(path) : static_cast<size_t>(slash - path);
    if (len == 0 && slash != nullptr)
        return storeFolder("/", 1, out, outSize);
    return storeFolder(path, len, out, outSize);
}

void findRootFolder(int formatId, char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0)
        return;
    std::memset(out, 0, outSize);
    if (formatId != kFormatNative && findConfiguredRoot(out, outSize))
        return;
    if (!libraryFolder(out, outSize))
        out[0] = '\0';
}

bool userPresetsFolder(char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0)
        return false;
    // XDG: a value that is unset, empty or relative is ignored, and so is one
    // too long to serve; HOME's folder stands in for it.
    struct Candidate {
        const char* base;
        const char* below;
    };
    const Candidate candidates[] = {
        {std::getenv("XDG_DATA_HOME"), "/Tambrell/Presets"}, {std::getenv("HOME"), "/.local/share/Tambrell/Presets"}};
    for (const Candidate& c : candidates) {
        if (c.base == nullptr || c.base[0] != '/')
            continue;
        size_t len = std::strlen(c.base);
        while (len > 0 && c.base[len - 1] == '/')
            --len;
        const size_t belowLen = std::strlen(c.below);
        // Room is kept for the '/' that joins a file name to the folder: a
        // dialog cannot start in a folder it cannot name that way.
        if (len + belowLen + 1 >= outSize)
            continue;
        std::memcpy(out, c.base, len);
        std::memcpy(out + len, c.below, belowLen + 1);
        return true;
    }
    return false;
}

bool canMakeFilesIn(const char* folder)
{
    if (folder == nullptr || folder[0] == '\0')
        return false;
    std::string path(folder);
    for (;;) {
        // The effective user decides, as it does for the save itself; a
        // read-only file system answers EROFS, even to root.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
            return true;
        if (errno != ENOENT || path == "/")
            return false;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return false;
        path.erase(slash == 0 ? 1 : slash);
    }
}

bool makeFolders(const char* folder)
{
    if (folder == nullptr || folder[0] == '\0') {
        errno = ENOENT;
        return false;
    }
    std::string path(folder);
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        struct stat st { };
        if (::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat made { };
    if (::stat(folder, &made) != 0)
        return false;
    if (!S_ISDIR(made.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

FolderCheck readyForPresets(const char* folder)
{
    if (!makeFolders(folder))
        return {FolderFault::Missing, errno != 0 ? errno : ENOENT};
    // Listed, as the preset list will list it: a folder that only takes
    // files would hide every preset saved into it.
    if (DIR* d = ::opendir(folder)) {
        ::closedir(d);
    } else {
        return {FolderFault::Unreadable, errno};
    }
    if (::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0)
        return {FolderFault::Unwritable, errno};
    return {};
}

void joinFolder(const char* root, const char* leaf, char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0)
        return;
    std::snprintf(out, outSize, "%s/%s", root ? root : "", leaf ? leaf : "");
}

}  // namespace datafolder
