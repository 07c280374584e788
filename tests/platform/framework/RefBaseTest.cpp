/*
 * Checks intrusive counting through sp: an object dies when its last strong pointer lets go,
 * whether that pointer is cleared, reassigned, moved or copied across threads. The test classes
 * add one to a caller's int in their destructors, so a test reads the number of deaths from a
 * local that outlives its objects.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/MediaSource.h"
#include "framework/RefBase.h"

using android::MediaBuffer;
using android::MediaSource;
using android::MetaData;
using android::RefBase;
using android::sp;
using android::status_t;

namespace {

class Counted : public RefBase {
public:
    explicit Counted(int* deaths) : mDeaths(deaths) {}

protected:
    ~Counted() override { ++*mDeaths; }

private:
    // Borrowed: the int must outlive the object, so tests declare it before their pointers.
    int* mDeaths;
};

TEST(RefBaseTest, LastStrongPointerDeletesTheObject) {
    int deaths = 0;
    {
        sp<Counted> a = new Counted(&deaths);
        sp<Counted> b = a;
        EXPECT_EQ(2, a->getStrongCount());
        a.clear();
        EXPECT_EQ(0, deaths);
        EXPECT_EQ(1, b->getStrongCount());
    }
    EXPECT_EQ(1, deaths);
}

TEST(RefBaseTest, MoveAndAssignmentKeepTheCountRight) {
    int deaths = 0;
    sp<Counted> a = new Counted(&deaths);
    sp<Counted> moved = std::move(a);
    EXPECT_EQ(nullptr, a);
    EXPECT_EQ(1, moved->getStrongCount());
    // The alias puts one pointer on both sides of the assignment. Releasing the old value before
    // acquiring the new one would take the count from 1 to 0 and destroy the object.
    sp<Counted>& alias = moved;
    moved = alias;  // self-assignment keeps the object alive
    EXPECT_EQ(0, deaths);
    moved = new Counted(&deaths);
    EXPECT_EQ(1, deaths);
    moved = nullptr;
    EXPECT_EQ(2, deaths);
}

TEST(RefBaseTest, CountIsThreadSafe) {
    int deaths = 0;
    sp<Counted> shared = new Counted(&deaths);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // 8 threads times 20000 rounds make 160000 increments and as many decrements. A lost
        // update would leave the count off 1 or destroy the object early.
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                sp<Counted> copy = shared;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(1, shared->getStrongCount());
    shared.clear();
    EXPECT_EQ(1, deaths);
}

// Another counted interface beside MediaSource, sharing its RefBase.
class Listener : public virtual RefBase {
public:
    virtual int heard() const = 0;
};

class SourceAndListener : public MediaSource, public Listener {
public:
    explicit SourceAndListener(int* deaths) : mDeaths(deaths) {}
    status_t start(MetaData*) override { return android::OK; }
    status_t stop() override { return android::OK; }
    sp<MetaData> getFormat() override { return nullptr; }
    status_t read(MediaBuffer**, const ReadOptions*) override { return android::OK; }
    int heard() const override { return 7; }

protected:
    ~SourceAndListener() override { ++*mDeaths; }

private:
    int* mDeaths;
};

TEST(RefBaseTest, SourceThatIsAlsoAnotherCountedTypeHoldsOneCount) {
    int deaths = 0;
    // Two sp are built from one raw pointer, which works because the count lives in the object:
    // both add to it, giving 2.
    SourceAndListener* object = new SourceAndListener(&deaths);
    sp<MediaSource> asSource = object;
    sp<Listener> asListener = object;
    // Both views reach the one RefBase subobject.
    EXPECT_EQ(static_cast<const RefBase*>(asSource.get()),
              static_cast<const RefBase*>(asListener.get()));
    EXPECT_EQ(2, asSource->getStrongCount());
    EXPECT_EQ(2, asListener->getStrongCount());
    asSource.clear();
    EXPECT_EQ(0, deaths);
    EXPECT_EQ(1, asListener->getStrongCount());
    EXPECT_EQ(7, asListener->heard());
    asListener.clear();
    EXPECT_EQ(1, deaths);
}

}  // namespace
