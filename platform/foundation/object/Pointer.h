#pragma once

#include <utility>

namespace Du3 {

// A counted reference to an Object (or any class with IncrementReferences and
// DecrementReferences): the object is deleted when its last Pointer lets go. Counting is not
// synchronised; objects are shared on one thread at a time. A Pointer converts to the raw pointer,
// which stays valid for as long as some Pointer holds the object.
template <class T>
class Pointer {
public:
    Pointer(T* object = nullptr) : mObject(object) { Acquire(); }
    Pointer(const Pointer& other) : mObject(other.mObject) { Acquire(); }
    Pointer(Pointer&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
    template <class U>
    Pointer(const Pointer<U>& other) : mObject(other.Get()) { Acquire(); }
    ~Pointer() { Release(); }

    Pointer& operator=(T* object)
    {
        if (object != mObject) {
            T* previous = mObject;
            mObject = object;
            Acquire();
            // Released after the new object is held, so that releasing an owner of the new
            // object cannot delete it.
            if (previous)
                previous->DecrementReferences();
        }
        return *this;
    }
    Pointer& operator=(const Pointer& other) { return *this = other.mObject; }
    Pointer& operator=(Pointer&& other) noexcept
    {
        if (this != &other) {
            T* previous = mObject;
            mObject = std::exchange(other.mObject, nullptr);
            if (previous)
                previous->DecrementReferences();
        }
        return *this;
    }

    T* Get() const { return mObject; }
    operator T*() const { return mObject; }
    T& operator*() const { return *mObject; }
    T* operator->() const { return mObject; }

private:
    void Acquire()
    {
        if (mObject)
            mObject->IncrementReferences();
    }
    void Release()
    {
        if (mObject)
            mObject->DecrementReferences();
        mObject = nullptr;
    }

    T* mObject;
};

} // namespace Du3
