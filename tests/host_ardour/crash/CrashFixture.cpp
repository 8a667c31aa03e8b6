// Dies the way a session runner can, for the crash verdict test: in code of a
// library named like the plug-in ("inside LIBRARY"), or in its own ("outside"),
// after a line that says its phase wrote everything.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

void die()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::printf("PHASE create WRITTEN\n");
    std::fflush(stdout);
    if (std::strcmp(argv[1], "inside") == 0 && argc == 3) {
        void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
        void* entry = library ? dlsym(library, "tbCrashFixture") : nullptr;
        if (!entry)
            return 3;
        reinterpret_cast<void (*)()>(entry)();
    } else if (std::strcmp(argv[1], "outside") == 0) {
        die();
    }
    return 2;
}
