/*
 * Keeps an atomic reference count inside the object, starting at 0; the decStrong that takes it
 * from 1 to 0 deletes the object.
 */
#include "framework/RefBase.h"

namespace android {

RefBase::RefBase() : mStrong(0) {}

RefBase::~RefBase() = default;

void RefBase::incStrong(const void*) const { mStrong.fetch_add(1, std::memory_order_relaxed); }

void RefBase::decStrong(const void*) const {
    if (mStrong.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

int32_t RefBase::getStrongCount() const { return mStrong.load(std::memory_order_relaxed); }

}  // namespace android
