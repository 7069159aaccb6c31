#pragma once

#include "platform/engine/Mode.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"

// A race on one track: the base of the live race and the TV race modes, which Game keeps one at a
// time. What stands so far is what the application object needs of it: the root of the track
// scene, which the console command "GetScene" saves.
class RaceMode : public Mode {
public:
    RaceMode() = default;
    ~RaceMode() override = default;

    // The root of the track scene ("SceneRoot"); null before a track was opened.
    Du3::Node* GetSceneRoot() const { return mspSceneRoot; }

protected:
    Du3::Pointer<Du3::Node> mspSceneRoot;
};
