// Built as a Tambrell.so of its own (never the plug-in) for the crash verdict
// test: a crash whose stack holds a frame of a library by that name.
extern "C" __attribute__((visibility("default"), noinline)) void tbCrashFixture();

extern "C" void tbCrashFixture()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}
