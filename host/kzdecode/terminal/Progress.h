#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace kzdecode {

// One line on stderr redrawn in place, drawn only when stderr is a
// terminal. It fits the terminal's width, read again after each SIGWINCH.
class StatusLine {
public:
    explicit StatusLine(bool wanted);
    ~StatusLine();

    bool enabled() const { return mEnabled; }
    // The terminal's columns now.
    int width();
    // Replaces the line with `text` (which the caller fitted to width()).
    void draw(const std::string& text);
    // Removes the line, so that the next output starts on a clean line.
    void clear();
    // True at most every tenth of a second, and at once after a resize:
    // redrawing must not cost the decode anything noticeable.
    bool due();

private:
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    bool mEnabled;
    int mWidth;
    unsigned mSeenResizes;
    bool mDrawn;
    std::chrono::steady_clock::time_point mLastDrawn;
};

// Binds the decodes on the calling thread to a total of decoded audio that
// several threads add to as they go, so that a run over many files can tell
// its speed from the audio of the files still decoding too. The total is an
// atomic: the thread that reads it takes no lock.
class DecodedAudioScope {
public:
    explicit DecodedAudioScope(std::atomic<int64_t>* totalUs);
    ~DecodedAudioScope();

    // The scope bound to the calling thread, or null.
    static DecodedAudioScope* current();
    // Adds `us` more microseconds of decoded audio to the total.
    void add(int64_t us);
    // Replaces what this thread's decodes added with `seconds`, the audio a
    // finished decode counted exactly.
    void settle(double seconds);

private:
    DecodedAudioScope(const DecodedAudioScope&) = delete;
    DecodedAudioScope& operator=(const DecodedAudioScope&) = delete;

    std::atomic<int64_t>* mTotalUs;
    int64_t mAddedUs;
    DecodedAudioScope* mOuter;
};

// A decode's progress: the position of the latest output against the
// track's duration. The audio decoded so far also goes to the thread's
// DecodedAudioScope, when one is bound.
class Progress {
public:
    // durationUs <= 0 shows the position alone; an estimated duration is
    // marked as one.
    Progress(bool enabled, int64_t durationUs, bool estimated);

    void update(int64_t positionUs);
    // Clears the line so that the next line starts clean.
    void finish();

private:
    StatusLine mLine;
    int64_t mDurationUs;
    bool mEstimated;
    int64_t mFirstUs;
    int64_t mDecodedUs;  // the furthest the decode got past mFirstUs
    DecodedAudioScope* mScope;
    std::chrono::steady_clock::time_point mBegan;
};

}  // namespace kzdecode
