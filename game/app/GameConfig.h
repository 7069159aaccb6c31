#pragma once

#include "platform/engine/AppConfig.h"
#include "runtime/String.h"
#include "runtime/TArray.h"

#include <tinyxml.h>

// One texture file replacement: the texture's name and the files that replace its image and alpha.
struct TextureReplacement {
    String textureName;
    String imageFileName;
    String alphaFileName;
};

// One texture-coordinate replacement: in the mesh, the uv set "to" takes the coordinates of "from".
struct UvReplacement {
    String meshName;
    String fromUvSet;
    String toUvSet;
};

// The game's read-only view of "AppConfig.xml" for the running edition and language. Readers
// report a missing element by false or an empty list; attribute problems are logged by the
// attribute checker and make the result false. Outputs a failing reader did not reach keep their
// values.
class GameConfig : public AppConfig {
public:
    // Takes the document; edition and language come from the command line.
    GameConfig(TiXmlDocument* document, int edition, const String& language);
    ~GameConfig() override;

    int GetEditionNumber() const { return mEdition; }
    const String& GetLanguage() const { return mLanguage; }

    // The running edition's "name" and whether it has online modes ("onlinemodes" not "0").
    bool GetEdition(String& name, bool& online) const;
    // The name GetEdition reads; empty when there is none.
    String GetEditionName() const;
    // The edition's "changeuserdata" is not "0".
    bool CanChangeUserData() const;

    // The ids of all configured tracks, in file order.
    TArray<int> GetTrackIds() const;
    // A track's name, start position and checkpoint positions (in the order of the checkpoint ids).
    bool GetTrack(int trackId, String& name, int& startPosition, TArray<int>& checkpoints) const;

    // An advertising rectangle: its texture and texture corners.
    bool GetAdRect(int rectId, String& texture, float& u0, float& v0, float& u1, float& v1) const;
    // The ids of the running edition's ads.
    TArray<int> GetAdIds() const;
    // An ad's group.
    bool GetAd(int adId, int& group) const;
    // The running edition's music file of that id ("menu", "race").
    bool GetTrackMusic(const String& musicId, String& file) const;

    // The replacements of the groups that match the three values (a group attribute left out
    // matches every value). Records with attribute problems are logged and returned all the same.
    TArray<TextureReplacement> GetTextureReplacements(const String& edition, const String& track, const String& weather) const;
    TArray<UvReplacement> GetUvReplacements(const String& edition, const String& track, const String& weather) const;

    // The "system" elements of every ecosystem group that matches edition and track (elements
    // owned by the document).
    TArray<TiXmlElement*> GetEcosystems(const String& edition, const String& track) const;
    // Reads the attributes of a "system" element whose outputs are given (null: not wanted); the
    // known attributes not asked for are accepted without a report. True unless the check reports.
    static bool ReadEcosystem(TiXmlElement* system, String* id, String* type, int* minCount, int* maxCount,
                              float* tmpInstanceArea, String* modelFile, String* map, String* mapMesh,
                              int* insertPosition);
    // Appends the element's "group" children in order; false when it has children of another name.
    static bool FindGroup(TiXmlElement* element, TArray<TiXmlElement*>& groups);

    // The running edition's outfit.
    bool GetAvatarSet(int& dressCount, String& dressName, int& skiCount, String& skiName, String& shirtName,
                      String& helmetName) const;
    // The dialog that replaces the named dialog in this edition ("to"; unchanged when absent).
    bool GetDialogReplacement(const String& dialogName, String& replacement) const;
    // The replacement of a GUI element: its name ("to"), scale (1 when absent or invalid) and
    // alignments 0, 1, 2 (1, centred, when absent or invalid).
    bool GetElementReplacement(const String& elementName, String& replacement, float& scale, int& horizontalAlignment,
                               int& verticalAlignment) const;

private:
    TiXmlElement* GetEditionElement() const;

    int mEdition;
    String mLanguage;
    String mEditionId;
};
