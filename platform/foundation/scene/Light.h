#pragma once

#include "platform/foundation/math/ColorRGBA.h"
#include "platform/foundation/math/Vector3.h"
#include "platform/foundation/object/Object.h"
#include "platform/foundation/scene/SceneStream.h"

namespace Du3 {

// A light as data: its kind, colours, location (point and spot lights) and direction
// (directional and spot lights, a unit vector), the attenuation of point and spot lights
// (1 / (constant + linear d + quadratic d^2)) and the spot cone. Set on a spatial, it lights
// everything below it.
class Light : public Object {
    DU3_DECLARE_STREAM
public:
    enum LightType { LT_AMBIENT, LT_DIRECTIONAL, LT_POINT, LT_SPOT, LT_QUANTITY };

    explicit Light(LightType type = LT_AMBIENT) : mType(type) {}

    LightType GetLightType() const { return mType; }
    void SetLightType(LightType type) { mType = type; }

    bool On = true;
    ColorRGBA Ambient = ColorRGBA(0, 0, 0, 1);
    ColorRGBA Diffuse = ColorRGBA(0, 0, 0, 1);
    ColorRGBA Specular = ColorRGBA(0, 0, 0, 1);
    float Constant = 1.0f;
    float Linear = 0.0f;
    float Quadratic = 0.0f;
    float SpotAngle = Math::PI; // radians, the half angle of the cone
    float SpotExponent = 0.0f;

    const Vector3& GetLocation() const { return mLocation; }
    void SetLocation(const Vector3& location) { mLocation = location; }
    // The direction the light shines in.
    const Vector3& GetDVector() const { return mDirection; }
    void SetDirection(const Vector3& direction) { mDirection = direction; }

    // Stream part after the Object part: the type (4), the on flag, the three colours, the
    // location, the direction, the three attenuation factors, the spot angle and exponent.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetDiskUsed() const override;

private:
    LightType mType;
    Vector3 mLocation;
    Vector3 mDirection = Vector3(0, 0, -1);
};

} // namespace Du3
