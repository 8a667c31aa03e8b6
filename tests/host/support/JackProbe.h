#pragma once
// A JACK client of the tests that stands for the device around Kelbrin: it
// plays a 1 kHz sine at a quarter of full scale on both its outputs ("out_1",
// "out_2") and listens on its two inputs ("in_1", "in_2"), keeping the
// loudest sample each has heard and, when asked, a recording of "in_1".
// Wiring it to Kelbrin is the test's own business.
#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

namespace tbtest {

class JackProbe {
public:
    static constexpr int kRecordFrames = 48000;

    JackProbe() = default;
    ~JackProbe() { close(); }
    JackProbe(const JackProbe&) = delete;
    JackProbe& operator=(const JackProbe&) = delete;

    // Opens the client `name` with its ports on `server` (the default server
    // when empty; none is started) and activates it; false when it cannot,
    // with nothing left open. An open probe is closed first.
    bool open(const std::string& name, const std::string& server = {});
    void close();

    jack_client_t* client() const { return client_; }
    // The name the server gave the client: it renames a second of a name.
    std::string name() const;
    double rate() const { return rate_; }

    // The loudest sample input `index` (0 or 1) heard since the last call.
    float takePeak(int index);

    // Records "in_1" until kRecordFrames are in or `seconds` have passed
    // (JACK's clock paces the frames; a loaded machine may hold them back),
    // and returns how many frames were recorded; recorded() holds them.
    int record(int seconds = 60);
    const float* recorded() const { return recording_.data(); }

private:
    static int process(jack_nframes_t frames, void* arg);

    jack_client_t* client_ = nullptr;
    jack_port_t* out_[2] = {};
    jack_port_t* in_[2] = {};
    double rate_ = 48000.0;
    double phase_ = 0.0;  // the process thread's
    std::vector<float> recording_ = std::vector<float>(kRecordFrames);
    std::atomic<int> written_ {0};
    std::atomic<bool> recordingOn_ {false};
    std::atomic<float> peak_[2] = {};
};

}  // namespace tbtest
