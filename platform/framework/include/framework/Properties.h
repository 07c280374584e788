#pragma once

// Room for a property value, terminator included.
#define PROPERTY_VALUE_MAX 92

extern "C" {

// Copies the value of key (or default_value when unset or empty, or "" when
// that is null) into value, cut to PROPERTY_VALUE_MAX - 1 characters; returns its length.
int property_get(const char* key, char* value, const char* default_value);
}

namespace kzprop {

// The host's store. Values are cut to PROPERTY_VALUE_MAX - 1 characters.
// Before the first set or get, the store is seeded from the environment
// variable KZ_PROPERTIES: "key=value" pairs separated by ';'.
void set(const char* key, const char* value);
void unset(const char* key);
void clearAll();

}  // namespace kzprop
