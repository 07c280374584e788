/*
 * Keeps one process-wide string map behind a mutex, created and seeded from the environment by
 * whichever entry point runs first. Stored values and defaults pass through the same length cut,
 * so a result always fits a PROPERTY_VALUE_MAX buffer.
 */
#include "framework/Properties.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex gLock;
std::map<std::string, std::string>* gStore = nullptr;

std::string cut(const char* value) {
    std::string s(value ? value : "");
    if (s.size() > PROPERTY_VALUE_MAX - 1) s.resize(PROPERTY_VALUE_MAX - 1);
    return s;
}

// Seeds the store from KZ_PROPERTIES ("key=value;key=value") on first use.
std::map<std::string, std::string>& store() {
    // Call with gLock held: neither the creation nor the returned reference is guarded here.
    if (gStore) return *gStore;
    gStore = new std::map<std::string, std::string>;
    if (const char* env = getenv("KZ_PROPERTIES")) {
        std::string all(env);
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(';', start);
            if (end == std::string::npos) end = all.size();
            const std::string pair = all.substr(start, end - start);
            const size_t eq = pair.find('=');
            // Entries without '=' or with an empty key are skipped. The first '=' splits, so
            // "a=b=c" stores "b=c" under "a"; a repeated key keeps its last value.
            if (eq != std::string::npos && eq > 0) {
                (*gStore)[pair.substr(0, eq)] = cut(pair.c_str() + eq + 1);
            }
            start = end + 1;
        }
    }
    return *gStore;
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    std::lock_guard<std::mutex> lock(gLock);
    auto& s = store();
    auto it = key ? s.find(key) : s.end();
    // An empty value reads as an unset one, as on the device.
    const bool set = it != s.end() && !it->second.empty();
    const std::string chosen = set ? it->second : cut(default_value);
    // Writes up to 91 characters plus the terminator, whatever the size of the caller's buffer.
    memcpy(value, chosen.c_str(), chosen.size() + 1);
    return static_cast<int>(chosen.size());
}

namespace kzprop {

void set(const char* key, const char* value) {
    std::lock_guard<std::mutex> lock(gLock);
    store()[key] = cut(value);
}

void unset(const char* key) {
    std::lock_guard<std::mutex> lock(gLock);
    store().erase(key);
}

void clearAll() {
    std::lock_guard<std::mutex> lock(gLock);
    // store() seeds before the clear if nothing has yet, so the environment's values do not return
    // on a later call.
    store().clear();
}

}  // namespace kzprop
