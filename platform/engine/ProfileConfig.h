#pragma once

#include "platform/engine/Profile.h"
#include "runtime/String.h"

#include <tinyxml.h>

#include <vector>

// The profile file: a root element "profiles" whose attribute "active" names the active profile,
// and one child "profile" with an attribute "id" per profile, in the order they were added.
// Owns the document and the Profile objects, which derived classes create.
class ProfileConfig {
public:
    static constexpr const char* FileName = "ProfileConfig.xml";
    static constexpr const char* RootName = "profiles";

    // The document of the profile file for Init: the file of the writable folder, or a fresh
    // document when there is none or it does not parse (it is then kept aside, see
    // KroSystem::LoadWritableXmlDocument); another root element than "profiles" counts as not
    // parsing.
    static TiXmlDocument* LoadDocument();

    ProfileConfig() = default;
    virtual ~ProfileConfig();
    ProfileConfig(const ProfileConfig&) = delete;
    ProfileConfig& operator=(const ProfileConfig&) = delete;

    // Takes the document (a fresh one gets its root) and creates a Profile per "profile" element
    // with a non-empty, unique id. An active id that names no profile falls back to the first
    // profile (logged). False without a document.
    virtual bool Init(TiXmlDocument* document);
    // Writes the document to its file (atomically, readable by the user only).
    virtual bool Save();
    // The profile at index (0 ... GetProfiles() - 1), or null.
    virtual Profile* GetProfile(int index);
    // The profile of that id, or null.
    virtual Profile* GetProfile(const String& id);
    // Appends a profile element with the id and returns its profile; null when the id is empty
    // or taken.
    virtual Profile* AddProfile(const String& id);
    // Removes the profile and its element; false when there is none of that id.
    virtual bool RemoveProfile(const String& id);
    virtual int GetProfiles() const;
    // Creates the object for a profile element found in the file.
    virtual Profile* CreateProfile(TiXmlElement* element, const String& id);
    // Creates the object for a profile element that AddProfile has just appended.
    virtual Profile* CreateNewProfile(TiXmlElement* element, const String& id);

    const String& GetActive() const { return mActive; }
    // Makes id the active id (stored in the file's root).
    void SetActive(const String& id);

    TiXmlDocument* GetDocument() const { return mpDocument; }

private:
    TiXmlDocument* mpDocument = nullptr;
    TiXmlElement* mpRoot = nullptr;
    std::vector<Profile*> mProfiles;
    String mActive;
};
