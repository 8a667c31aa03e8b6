/*
 * Runs a JACK client that plays a test tone and watches what comes back: open registers two
 * outputs and two inputs and activates the client, and process, on JACK's thread, writes the tone,
 * raises each input's peak and, while recording is on, copies in_1 into a fixed buffer. takePeak
 * and record run on the test's thread and meet the callback only through the atomic peaks, frame
 * count and recording flag.
 */
#include "tests/host/support/JackProbe.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tests/support/Waiting.h"

namespace tbtest {

bool JackProbe::open(const std::string& name, const std::string& server)
{
    // A reopened probe drops its earlier client and ports first.
    close();
    jack_status_t status {};
    client_ = server.empty()
        ? jack_client_open(name.c_str(), JackNoStartServer, &status)
        : jack_client_open(
            name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, server.c_str());
    if (!client_)
        return false;
    rate_ = jack_get_sample_rate(client_);
    phase_ = 0.0;
    for (int c = 0; c < 2; ++c) {
        const std::string n = std::to_string(c + 1);
        out_[c] = jack_port_register(client_, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in_[c] = jack_port_register(client_, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    // All four ports, the callback and activation must succeed; any failure falls through to
    // close.
    if (out_[0] && out_[1] && in_[0] && in_[1] && jack_set_process_callback(client_, &JackProbe::process, this) == 0
        && jack_activate(client_) == 0)
        return true;
    close();
    return false;
}

void JackProbe::close()
{
    if (client_)
        jack_client_close(client_);
    client_ = nullptr;
    std::fill(std::begin(out_), std::end(out_), nullptr);
    std::fill(std::begin(in_), std::end(in_), nullptr);
}

std::string JackProbe::name() const { return client_ ? jack_get_client_name(client_) : std::string(); }

// Exchanging with zero starts the next peak afresh.
float JackProbe::takePeak(int index) { return peak_[index].exchange(0.0f); }

int JackProbe::record(int seconds)
{
    // The count is reset before recording is switched on, so the callback starts at frame 0.
    written_ = 0;
    recordingOn_ = true;
    waitUntil([&] { return written_.load() >= kRecordFrames; }, std::chrono::seconds(seconds));
    recordingOn_ = false;
    return written_.load();
}

int JackProbe::process(jack_nframes_t frames, void* arg)
{
    auto* p = static_cast<JackProbe*>(arg);
    auto* l = static_cast<float*>(jack_port_get_buffer(p->out_[0], frames));
    auto* r = static_cast<float*>(jack_port_get_buffer(p->out_[1], frames));
    for (jack_nframes_t i = 0; i < frames; ++i) {
        l[i] = r[i] = static_cast<float>(0.25 * std::sin(p->phase_));
        // At 48000 Hz the step is about 0.131 rad, 48 frames per 1 kHz cycle.
        p->phase_ += 2.0 * 3.14159265358979323846 * 1000.0 / p->rate_;
    }
    for (int c = 0; c < 2; ++c) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(p->in_[c], frames));
        float peak = p->peak_[c].load();
        for (jack_nframes_t i = 0; i < frames; ++i)
            peak = std::max(peak, std::fabs(in[i]));
        p->peak_[c].store(peak);
    }
    if (p->recordingOn_.load()) {
        const auto* back = static_cast<const float*>(jack_port_get_buffer(p->in_[0], frames));
        int at = p->written_.load();
        // Stops at kRecordFrames, the buffer's size.
        for (jack_nframes_t i = 0; i < frames && at < kRecordFrames; ++i)
            p->recording_[static_cast<std::size_t>(at++)] = back[i];
        p->written_.store(at);
    }
    return 0;
}

}  // namespace tbtest
