#pragma once

namespace Du3 {

// A run-time type record: the type's name and its base's record. Records are constant-initialised
// statics that refer to their base by address, so a record may name a base that another file
// defines, whatever the order of static construction. Two records are the same type only when
// they are the same object.
class Rtti {
public:
    // name: the registered type name (a literal, kept by address); base: null for a root type.
    constexpr Rtti(const char* name, const Rtti* base) : mName(name), mBase(base) {}
    Rtti(const Rtti&) = delete;
    Rtti& operator=(const Rtti&) = delete;

    const char* GetName() const { return mName; }
    const Rtti* GetBaseType() const { return mBase; }

    bool IsExactly(const Rtti& type) const { return this == &type; }
    // True when type is this record or one of its bases.
    bool IsDerived(const Rtti& type) const
    {
        for (const Rtti* record = this; record; record = record->mBase) {
            if (record == &type)
                return true;
        }
        return false;
    }

private:
    const char* mName;
    const Rtti* mBase;
};

} // namespace Du3
