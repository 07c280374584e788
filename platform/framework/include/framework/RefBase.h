/*
 * An sp raises its object's count through incStrong when it takes a pointer and lowers it through
 * decStrong when it drops one. The count lives in the object itself, so separate sp objects built
 * from the same raw pointer still share it. Copying, converting and raw assignments all end in
 * operator=(T*), while moves hand the reference over and leave the source null.
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace android {

// Intrusive, thread-safe strong reference count. An object is deleted when
// the last strong reference goes away.
class RefBase {
public:
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    int32_t getStrongCount() const;

protected:
    RefBase();
    // Virtual so that deleting through the base runs the derived destructor; protected so that
    // outside code cannot delete through a RefBase pointer.
    virtual ~RefBase();

private:
    RefBase(const RefBase&) = delete;
    RefBase& operator=(const RefBase&) = delete;

    // Mutable because the counting methods are const, which lets an sp to a const type hold
    // references.
    mutable std::atomic<int32_t> mStrong;
};

// Strong pointer: holds one strong reference on its object.
template <typename T>
class sp {
public:
    sp() : mPtr(nullptr) {}
    sp(T* other) : mPtr(other) { acquire(); }  // NOLINT: implicit like the framework's
    sp(const sp<T>& other) : mPtr(other.mPtr) { acquire(); }
    sp(sp<T>&& other) noexcept : mPtr(other.mPtr) { other.mPtr = nullptr; }
    template <typename U>
    sp(const sp<U>& other) : mPtr(other.get()) {  // NOLINT
        acquire();
    }
    ~sp() { releaseRef(); }

    sp& operator=(T* other) {
        // The new reference is taken before the old one is dropped. Assigning the pointer already
        // held goes from 1 to 2 and back to 1, where the reverse order would reach 0 and delete
        // the object.
        if (other) other->incStrong(this);
        releaseRef();
        mPtr = other;
        return *this;
    }
    sp& operator=(const sp<T>& other) { return *this = other.mPtr; }
    sp& operator=(sp<T>&& other) noexcept {
        if (this != &other) {
            releaseRef();
            mPtr = other.mPtr;
            other.mPtr = nullptr;
        }
        return *this;
    }
    template <typename U>
    sp& operator=(const sp<U>& other) {
        return *this = other.get();
    }

    void clear() {
        releaseRef();
        mPtr = nullptr;
    }

    T* get() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    T* operator->() const { return mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }

    bool operator==(const sp<T>& o) const { return mPtr == o.mPtr; }
    bool operator!=(const sp<T>& o) const { return mPtr != o.mPtr; }
    bool operator==(const T* o) const { return mPtr == o; }
    bool operator!=(const T* o) const { return mPtr != o; }
    bool operator==(std::nullptr_t) const { return mPtr == nullptr; }
    bool operator!=(std::nullptr_t) const { return mPtr != nullptr; }

private:
    void acquire() {
        if (mPtr) mPtr->incStrong(this);
    }
    // Leaves mPtr unchanged, so every caller except the destructor must overwrite it straight
    // afterwards, or the same reference would be dropped twice.
    void releaseRef() {
        if (mPtr) mPtr->decStrong(this);
    }

    T* mPtr;
};

template <typename T>
bool operator==(std::nullptr_t, const sp<T>& p) {
    return p == nullptr;
}
template <typename T>
bool operator!=(std::nullptr_t, const sp<T>& p) {
    return p != nullptr;
}

}  // namespace android
