#pragma once
// What an engine tells of the machine's sound outputs: the speaker switch
// moves the call's sound between two of them, so with fewer it says it is
// not available instead of switching nothing. Engines that do not tell are
// taken to route the sound themselves.
namespace fenk::rtc {

class AudioRoutes {
public:
    virtual ~AudioRoutes() = default;
    // Outputs the call's sound can be moved between (0 when it plays on none).
    virtual int audioOutputs() = 0;
};

}  // namespace fenk::rtc
