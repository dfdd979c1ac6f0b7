#pragma once

#include <mutex>

// Gives a class accessors that read and write its fields under one lock, so
// that each accessor is safe to call from any thread on its own.
class LockedFields {
protected:
    LockedFields() = default;
    // A copy gets a lock of its own.
    LockedFields(const LockedFields&) {}
    LockedFields& operator=(const LockedFields&) = delete;

    template <typename T> T get(const T& field) const
    {
        std::lock_guard lock(fieldsMutex_);
        return field;
    }
    template <typename T> void set(T& field, const T& value)
    {
        std::lock_guard lock(fieldsMutex_);
        field = value;
    }
    std::mutex& fieldsMutex() const { return fieldsMutex_; }

private:
    mutable std::mutex fieldsMutex_;
};
