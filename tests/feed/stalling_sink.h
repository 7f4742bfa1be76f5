#pragma once
// An audio sink for tests that plays (silently) in real time on the
// pipeline's clock and, when told to, holds a buffer until the pipeline
// flushes or stops: what PulseAudio's sink does when a sound server starved
// of CPU never grants it room. While installed it ranks above every other
// audio sink, so the players' automatic sink picks it.
namespace fenk::test {

class StallingSink {
public:
    StallingSink();   // installs it
    ~StallingSink();  // ranks it out of the automatic choice again

    // The next `times` buffers it renders are each held until a flush.
    static void holdNext(int times);
    static bool holding();
    // Held buffers that a flush or stop has freed so far.
    static int freed();
};

}  // namespace fenk::test
