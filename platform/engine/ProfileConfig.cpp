/*
 * Keeps the profile file's document and one Profile object per uniquely identified "profile"
 * element below its root, and deletes both in the destructor. LoadDocument supplies the document
 * and Init takes ownership of it, adds a missing root and builds the list. AddProfile,
 * RemoveProfile and SetActive then change the list and the XML tree together, so Save writes what
 * the list holds. The two factory methods let derived classes supply their own Profile objects.
 */
#include "platform/engine/ProfileConfig.h"

#include "platform/engine/KroSystem.h"
#include "runtime/Log.h"

ProfileConfig::~ProfileConfig()
{
    // The profiles are deleted before the document whose elements they point to.
    for (Profile* profile : mProfiles)
        delete profile;
    delete mpDocument;
}

TiXmlDocument* ProfileConfig::LoadDocument()
{
    // A null result (no file, or one that did not parse) falls back to an empty writable document.
    if (TiXmlDocument* document = KroSystem::LoadWritableXmlDocument(FileName, RootName))
        return document;
    return KroSystem::CreateWritableXmlDocument(FileName);
}

bool ProfileConfig::Init(TiXmlDocument* document)
{
    if (!document)
        return false;
    mpDocument = document;
    mpRoot = document->RootElement();
    // A fresh document has no root element. The declaration is added only when the document has no
    // node at all, so a document that already holds one does not get a second.
    if (!mpRoot) {
        if (!document->FirstChild())
            document->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
        mpRoot = document->LinkEndChild(new TiXmlElement(RootName))->ToElement();
    }
    for (TiXmlElement* element = mpRoot->FirstChildElement("profile"); element;
         element = element->NextSiblingElement("profile")) {
        const char* id = element->Attribute("id");
        // Skipped: an element with no id, an empty id, or an id already taken by an earlier
        // element. For example, two elements with id "a" give one profile, built from the first.
        if (!id || !*id || GetProfile(String(id))) {
            LogWarning("skipping profile without a unique id");
            continue;
        }
        // A derived CreateProfile may return null; the element then stays in the document but gets
        // no Profile.
        if (Profile* profile = CreateProfile(element, String(id)))
            mProfiles.push_back(profile);
    }
    const char* active = mpRoot->Attribute("active");
    // A missing attribute becomes the empty id, which never matches a profile because empty ids
    // were skipped.
    mActive = String(active ? active : "");
    // With no profiles the stored id is kept as it is. Otherwise a dangling id is replaced by the
    // first profile's id, and the root attribute is rewritten in memory until Save.
    if (!mProfiles.empty() && !GetProfile(mActive)) {
        LogWarning("active profile '%s' not found, using '%s'", mActive.c_str(), mProfiles.front()->GetId().c_str());
        SetActive(mProfiles.front()->GetId());
    }
    return true;
}

bool ProfileConfig::Save()
{
    return mpDocument && KroSystem::SaveWritableXmlDocument(mpDocument);
}

Profile* ProfileConfig::GetProfile(int index)
{
    if (index < 0 || index >= GetProfiles())
        return nullptr;
    return mProfiles[static_cast<size_t>(index)];
}

Profile* ProfileConfig::GetProfile(const String& id)
{
    for (Profile* profile : mProfiles)
        if (profile->GetId() == id)
            return profile;
    return nullptr;
}

Profile* ProfileConfig::AddProfile(const String& id)
{
    // mpRoot stays null until Init has succeeded.
    if (!mpRoot || id.IsEmpty() || GetProfile(id)) {
        LogError("could not add profile '%s'", id.c_str());
        return nullptr;
    }
    auto* element = new TiXmlElement("profile");
    element->SetAttribute("id", id.c_str());
    // The element is linked before the factory runs so CreateNewProfile sees it in the tree. On
    // refusal it is unlinked again, and TinyXML's RemoveChild deletes it.
    mpRoot->LinkEndChild(element);
    Profile* profile = CreateNewProfile(element, id);
    if (!profile) {
        mpRoot->RemoveChild(element);
        return nullptr;
    }
    mProfiles.push_back(profile);
    return profile;
}

bool ProfileConfig::RemoveProfile(const String& id)
{
    for (auto it = mProfiles.begin(); it != mProfiles.end(); ++it) {
        if ((*it)->GetId() != id)
            continue;
        // The element is taken before the profile is deleted. Erasing invalidates the iterator,
        // which is why the method returns right after.
        TiXmlElement* element = (*it)->GetElement();
        delete *it;
        mProfiles.erase(it);
        // RemoveChild deletes the element as well.
        if (element && element->Parent())
            element->Parent()->RemoveChild(element);
        return true;
    }
    return false;
}

int ProfileConfig::GetProfiles() const
{
    return static_cast<int>(mProfiles.size());
}

// The base factories make plain Profile objects; derived classes override them to attach their own
// data.
Profile* ProfileConfig::CreateProfile(TiXmlElement* element, const String& id)
{
    return new Profile(element, id);
}

Profile* ProfileConfig::CreateNewProfile(TiXmlElement* element, const String& id)
{
    return new Profile(element, id);
}

void ProfileConfig::SetActive(const String& id)
{
    // The id is stored even without a root, but it reaches the file only through mpRoot.
    mActive = id;
    if (mpRoot)
        mpRoot->SetAttribute("active", id.c_str());
}
