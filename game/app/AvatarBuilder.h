#pragma once

#include "platform/foundation/object/Pointer.h"
#include "runtime/String.h"

struct AvatarSet;

namespace Du3 {
class Node;
class Spatial;
} // namespace Du3

// What an avatar shows: a body of either gender, or the skis alone.
enum AvatarKind { AVATAR_MALE = 0, AVATAR_FEMALE = 1, AVATAR_SKIS = 2 };
// Where an avatar is shown: on the track, or as a preview in the menus.
enum AvatarUse { AVATAR_RACE = 0, AVATAR_MENU = 1 };

// A new avatar copied from the skier template: a root node named after the kind ("male",
// "female", "ski") holding the skeleton "bkn_c" and that body (kinds 0 and 1), the parts of the
// use ("skier_game" without "shadow", or "skier_menu" / "menu_ski" with "cameras"), the outfit's
// textures pointed at the files of dress index dress and equipment index equipment (indices
// outside the choices of the set give 0), and the skis and poles on their holders. Dress
// textures take the blend map only with more than 2 texture units. Needs no renderer; null when
// the template cannot be copied. The caller holds the only reference.
Du3::Pointer<Du3::Node> BuildAvatarNode(const Du3::Spatial& skierTemplate, const AvatarSet& set, int textureUnits,
                                        int kind, int use, int dress, int equipment);

// The folder of the file of the first texture of the shape's effect, up to and including its last
// separator ('\' or '/'; data paths may use either): where the outfit's files are named. Empty
// when the texture is not read from a file or its name has no folder.
String AvatarTextureDirectory(const Du3::Spatial* shape);

// Fades an avatar: the ambient, diffuse and specular alpha of the materials of its gloves,
// shoes, glass frame, glass (0.3 x alpha), helmet, face, dress, skis and poles. Shapes without a
// material, and a null root, are skipped.
void SetAvatarAlpha(Du3::Node* root, float alpha);
