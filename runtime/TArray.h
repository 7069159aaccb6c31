#pragma once

#include <algorithm>
#include <vector>

// Dynamic array of the utility library. Element access is clamped to the valid range: an index
// below 0 reads the first element, one past the end the last, and an empty array yields a
// default element, so no access ever reads out of bounds. An append that outgrows the maximum
// enlarges it to the larger of maximum + grow-by and 1.1 times the maximum (rounded down).
template <class T>
class TArray {
public:
    explicit TArray(int maximum = 1, int growBy = 1)
        : mMaximum(std::max(maximum, 0)), mGrowBy(std::max(growBy, 1))
    {
        mElements.reserve(static_cast<size_t>(mMaximum));
    }

    int GetQuantity() const { return static_cast<int>(mElements.size()); }
    int GetMaximum() const { return mMaximum; }
    int GetGrowBy() const { return mGrowBy; }
    bool IsEmpty() const { return mElements.empty(); }

    T& operator[](int i)
    {
        if (mElements.empty()) {
            mEmpty = T();
            return mEmpty;
        }
        return mElements[ClampIndex(i)];
    }
    const T& operator[](int i) const
    {
        if (mElements.empty()) {
            mEmpty = T();
            return mEmpty;
        }
        return mElements[ClampIndex(i)];
    }

    void Append(const T& element)
    {
        Reserve(GetQuantity() + 1);
        mElements.push_back(element);
    }
    void Append(T&& element)
    {
        Reserve(GetQuantity() + 1);
        mElements.push_back(std::move(element));
    }
    // Sets the element at i, growing the array (with default elements) when i is past the end.
    void SetElement(int i, const T& element)
    {
        if (i < 0)
            return;
        if (i >= GetQuantity()) {
            Reserve(i + 1);
            mElements.resize(static_cast<size_t>(i) + 1);
        }
        mElements[static_cast<size_t>(i)] = element;
    }
    // Removes the element at i, keeping the order of the rest; an index out of range does nothing.
    void Remove(int i)
    {
        if (i >= 0 && i < GetQuantity())
            mElements.erase(mElements.begin() + i);
    }
    void RemoveAll() { mElements.clear(); }
    // Sets the number of elements, filling with default elements or cutting off the tail.
    void SetQuantity(int quantity)
    {
        quantity = std::max(quantity, 0);
        if (quantity > mMaximum)
            SetMaximum(quantity);
        mElements.resize(static_cast<size_t>(quantity));
    }
    void SetMaximum(int maximum)
    {
        mMaximum = std::max(maximum, 0);
        if (GetQuantity() > mMaximum)
            mElements.resize(static_cast<size_t>(mMaximum));
        mElements.reserve(static_cast<size_t>(mMaximum));
    }

    T* begin() { return mElements.data(); }
    T* end() { return mElements.data() + mElements.size(); }
    const T* begin() const { return mElements.data(); }
    const T* end() const { return mElements.data() + mElements.size(); }

private:
    size_t ClampIndex(int i) const
    {
        if (i < 0)
            return 0;
        if (i >= GetQuantity())
            return mElements.size() - 1;
        return static_cast<size_t>(i);
    }
    void Reserve(int needed)
    {
        if (needed <= mMaximum)
            return;
        int grown = std::max(mMaximum + mGrowBy, static_cast<int>(mMaximum * 1.1));
        SetMaximum(std::max(grown, needed));
    }

    std::vector<T> mElements;
    int mMaximum;
    int mGrowBy;
    mutable T mEmpty{};
};
