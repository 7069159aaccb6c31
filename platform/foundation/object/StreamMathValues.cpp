/*
 * Serializes the compound math types by passing each component through the scalar Write and Read
 * overloads, so a value's bytes are its components' little-endian encodings laid end to end. Reads
 * do not check each component. Instead they report the stream's overall state afterwards, so a
 * false return may come from a failure that happened before this value.
 */
#include "platform/foundation/object/Stream.h"

// Compound math values: their components in a fixed order, each a float (a double in the
// double-precision vector). A failed read leaves every component zero, as the plain reads do.
namespace Du3 {

void Stream::Write(const Vector2& value)
{
    Write(value.x);
    Write(value.y);
}

void Stream::Write(const Vector3& value)
{
    Write(value.x);
    Write(value.y);
    Write(value.z);
}

void Stream::Write(const Vector3d& value)
{
    Write(value.x);
    Write(value.y);
    Write(value.z);
}

void Stream::Write(const Quaternion& value)
{
    // w comes before x, y and z, unlike the x-first order of the vector types; Read uses the same
    // order.
    Write(value.w);
    Write(value.x);
    Write(value.y);
    Write(value.z);
}

void Stream::Write(const Matrix3& value)
{
    // Row-major order: (0,0), (0,1), (0,2), (1,0) and so on. Read fills the entries in the same
    // order.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            Write(value(row, column));
    }
}

void Stream::Write(const ColorRGB& value)
{
    Write(value.r);
    Write(value.g);
    Write(value.b);
}

void Stream::Write(const ColorRGBA& value)
{
    Write(value.r);
    Write(value.g);
    Write(value.b);
    Write(value.a);
}

bool Stream::Read(Vector2& value)
{
    Read(value.x);
    Read(value.y);
    return IsOK();
}

bool Stream::Read(Vector3& value)
{
    Read(value.x);
    Read(value.y);
    Read(value.z);
    return IsOK();
}

bool Stream::Read(Vector3d& value)
{
    Read(value.x);
    Read(value.y);
    Read(value.z);
    return IsOK();
}

bool Stream::Read(Quaternion& value)
{
    Read(value.w);
    Read(value.x);
    Read(value.y);
    Read(value.z);
    return IsOK();
}

bool Stream::Read(Matrix3& value)
{
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            Read(value(row, column));
    }
    return IsOK();
}

bool Stream::Read(ColorRGB& value)
{
    Read(value.r);
    Read(value.g);
    Read(value.b);
    return IsOK();
}

bool Stream::Read(ColorRGBA& value)
{
    Read(value.r);
    Read(value.g);
    Read(value.b);
    Read(value.a);
    return IsOK();
}

} // namespace Du3
