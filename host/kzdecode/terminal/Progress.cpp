/*
 * Keeps a status text on one line of stderr and feeds a shared total of decoded audio.
 * Progress::update() turns each output position into newly decoded microseconds, hands them to the
 * thread's DecodedAudioScope, and builds and draws the text only when due() agrees. The SIGWINCH
 * handler just bumps a counter, which each StatusLine compares with the value it last saw to know
 * when to measure the terminal again.
 */
#include "Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "ProgressText.h"

namespace kzdecode {

namespace {

// Assumed when the terminal does not say how wide it is.
constexpr int kDefaultWidth = 80;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Counts the terminal's resizes; a lock-free atomic is safe to touch in a
// signal handler.
std::atomic<unsigned> gResizes{0};

void onResize(int) { gResizes.fetch_add(1, std::memory_order_relaxed); }

void watchResizes() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_handler = onResize;
        sigemptyset(&action.sa_mask);
        // A resize must not break off a read or a write in progress.
        action.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &action, nullptr);
    });
}

int terminalWidth() {
    winsize size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultWidth;
}

thread_local DecodedAudioScope* tScope = nullptr;

}  // namespace

// Scopes nest: each remembers the one it displaces and its destructor puts that back, so they must
// end in reverse order on the thread that made them.
DecodedAudioScope::DecodedAudioScope(std::atomic<int64_t>* totalUs)
    : mTotalUs(totalUs), mAddedUs(0), mOuter(tScope) {
    tScope = this;
}

DecodedAudioScope::~DecodedAudioScope() { tScope = mOuter; }

DecodedAudioScope* DecodedAudioScope::current() { return tScope; }

void DecodedAudioScope::add(int64_t us) {
    mAddedUs += us;
    mTotalUs->fetch_add(us, std::memory_order_relaxed);
}

// Adds only the difference, which may be negative: after 2,900,000 us added, 3.0 seconds raises
// the total by 100,000, and other threads' shares stay untouched.
void DecodedAudioScope::settle(double seconds) {
    const int64_t exactUs = llround(seconds * 1e6);
    mTotalUs->fetch_add(exactUs - mAddedUs, std::memory_order_relaxed);
    mAddedUs = exactUs;
}

StatusLine::StatusLine(bool wanted)
    : mEnabled(wanted && isatty(STDERR_FILENO)), mWidth(0), mSeenResizes(0), mDrawn(false) {
    if (!mEnabled) return;
    watchResizes();
    mSeenResizes = gResizes.load(std::memory_order_relaxed);
    mWidth = terminalWidth();
}

StatusLine::~StatusLine() { clear(); }

int StatusLine::width() {
    const unsigned resizes = gResizes.load(std::memory_order_relaxed);
    if (resizes != mSeenResizes) {
        // Stored before measuring, so a resize that arrives in between is noticed by the next
        // call.
        mSeenResizes = resizes;
        mWidth = terminalWidth();
    }
    return mWidth;
}

bool StatusLine::due() {
    if (!mEnabled) return false;
    const auto now = std::chrono::steady_clock::now();
    // The resize count is compared but not stored here; width() stores it, so a caller must ask
    // for the width before drawing or every call stays due.
    if (mDrawn && now - mLastDrawn < kRedrawInterval &&
        gResizes.load(std::memory_order_relaxed) == mSeenResizes) {
        return false;
    }
    mLastDrawn = now;
    return true;
}

void StatusLine::draw(const std::string& text) {
    if (!mEnabled) return;
    // Back to the line's start, the new text, and the rest of the old one
    // erased: nothing scrolls.
    fprintf(stderr, "\r%s\x1b[K", text.c_str());
    fflush(stderr);
    mDrawn = true;
}

void StatusLine::clear() {
    if (!mEnabled || !mDrawn) return;
    fputs("\r\x1b[K", stderr);
    fflush(stderr);
    mDrawn = false;
}

Progress::Progress(bool enabled, int64_t durationUs, bool estimated)
    : mLine(enabled),
      mDurationUs(durationUs),
      mEstimated(estimated),
      mFirstUs(INT64_MIN),
      mDecodedUs(0),
      mScope(DecodedAudioScope::current()),
      mBegan(std::chrono::steady_clock::now()) {}

void Progress::update(int64_t positionUs) {
    if (positionUs < 0) return;
    if (mFirstUs == INT64_MIN) mFirstUs = positionUs;
    // After a seek the run starts mid-track: the speed counts what it decoded.
    if (positionUs - mFirstUs > mDecodedUs) {
        // Only new ground counts: starting at 10,000,000 us with 400,000 decoded, position
        // 10,500,000 adds 100,000, and a position that falls back adds nothing.
        if (mScope) mScope->add(positionUs - mFirstUs - mDecodedUs);
        mDecodedUs = positionUs - mFirstUs;
    }
    if (!mLine.due()) return;
    TrackProgress progress;
    progress.positionUs = positionUs;
    progress.durationUs = mDurationUs;
    progress.estimated = mEstimated;
    progress.mediaSeconds = static_cast<double>(mDecodedUs) / 1e6;
    progress.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - mBegan).count();
    mLine.draw(trackProgressText(mLine.width(), progress));
}

void Progress::finish() { mLine.clear(); }

}  // namespace kzdecode
