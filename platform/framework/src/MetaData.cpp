/*
 * Stores typed values by key as raw bytes. The setters go through setData, which reuses the key's
 * entry or appends one, and the typed finders check type and size before giving a value out.
 * Removal only marks an entry absent, so a key has at most one entry and setting it again revives
 * that entry.
 */
#include "framework/MetaData.h"

#include <cstring>

namespace android {

MetaData::MetaData() = default;

MetaData::~MetaData() = default;

void MetaData::clear() {
    for (Entry& e : mEntries) e.present = false;
}

bool MetaData::remove(uint32_t key) {
    Entry* e = lookup(key);
    if (!e) return false;
    e->present = false;
    return true;
}

MetaData::Entry* MetaData::lookup(uint32_t key) {
    for (Entry& e : mEntries) {
        // No later entry can have the same key, so an absent match ends the search.
        if (e.key == key) return e.present ? &e : nullptr;
    }
    return nullptr;
}

const MetaData::Entry* MetaData::lookup(uint32_t key) const {
    return const_cast<MetaData*>(this)->lookup(key);
}

MetaData::Entry& MetaData::slot(uint32_t key) {
    for (Entry& e : mEntries) {
        if (e.key == key) return e;
    }
    // Added as absent, so that setData reports a first value as not replaced.
    mEntries.push_back(Entry{key, 0, false, {}});
    return mEntries.back();
}

bool MetaData::setData(uint32_t key, uint32_t type, const void* data, size_t size) {
    Entry& e = slot(key);
    const bool replaced = e.present;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Null data stores an empty value, whatever the size.
    e.bytes.assign(bytes, bytes + (bytes ? size : 0));
    e.type = type;
    e.present = true;
    return replaced;
}

bool MetaData::setCString(uint32_t key, const char* value) {
    // The terminator is stored too, so "abc" takes 4 bytes and findCString can return the bytes
    // directly. A null value is stored empty: hasData then finds it, findCString does not.
    return setData(key, TYPE_C_STRING, value, value ? strlen(value) + 1 : 0);
}

bool MetaData::setInt32(uint32_t key, int32_t value) {
    return setData(key, TYPE_INT32, &value, sizeof(value));
}

bool MetaData::setInt64(uint32_t key, int64_t value) {
    return setData(key, TYPE_INT64, &value, sizeof(value));
}

// The data pointer refers to the entry's own storage; setting the key again can invalidate it.
bool MetaData::findData(uint32_t key, uint32_t* type, const void** data, size_t* size) const {
    const Entry* e = lookup(key);
    if (!e) return false;
    if (type) *type = e->type;
    if (data) *data = e->bytes.data();
    if (size) *size = e->bytes.size();
    return true;
}

bool MetaData::hasData(uint32_t key) const { return lookup(key) != nullptr; }

bool MetaData::findCString(uint32_t key, const char** value) const {
    const Entry* e = lookup(key);
    if (!e || e->type != TYPE_C_STRING || e->bytes.empty()) return false;
    *value = reinterpret_cast<const char*>(e->bytes.data());
    return true;
}

bool MetaData::findInt32(uint32_t key, int32_t* value) const {
    const Entry* e = lookup(key);
    if (!e || e->type != TYPE_INT32 || e->bytes.size() != sizeof(int32_t)) return false;
    // Copying makes no assumption about the alignment of the stored bytes.
    memcpy(value, e->bytes.data(), sizeof(int32_t));
    return true;
}

bool MetaData::findInt64(uint32_t key, int64_t* value) const {
    const Entry* e = lookup(key);
    if (!e || e->type != TYPE_INT64 || e->bytes.size() != sizeof(int64_t)) return false;
    memcpy(value, e->bytes.data(), sizeof(int64_t));
    return true;
}

}  // namespace android
