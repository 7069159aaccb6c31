/*
 * PlayerData is streamed by Load and Save. Load reads the fields in exactly the order Save writes
 * them and checks the stream once after all reads. It rejects a gender byte above 1, then turns
 * the stored UTF-8 name into a wide string through a replacing decoder and caps its length.
 * SaveStrings gives a short text view with an ASCII copy of the name, and the size methods report
 * memory and stream bytes. RegisterStream queues InitializeFactory with Du3::Main once, and that
 * maps the type name to the class's stream factory.
 */
#include "game/physics/PlayerData.h"

#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/object/StringTree.h"
#include "platform/utility/Utf16Conversion.h"

#include <string>

const Du3::Rtti PlayerData::TYPE("Du3.PlayerData", &Du3::Object::TYPE);
bool PlayerData::msStreamRegistered = false;

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Decodes UTF-8, replacing each maximal malformed subsequence (a stray byte, an overlong or
// surrogate form, a sequence cut short) with U+FFFD, so that a foreign name still shows.
std::wstring DecodeUtf8Replacing(std::string_view bytes)
{
    std::wstring text;
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        int length = 0;
        char32_t value = 0;
        // The allowed range of the second byte excludes overlong forms, surrogates and values
        // above U+10FFFF at once.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 could only start overlong two-byte forms, so two-byte leads begin at C2. Each
        // lead's marker bits are masked off before the continuation bits are shifted in.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            // E0 needs A0 or more to rule out forms below U+0800. ED allows at most 9F, which
            // rules out the surrogates U+D800 to U+DFFF.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            // F0 needs 90 or more to rule out forms below U+10000. F4 allows at most 8F, which
            // keeps the value at or below U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            // A continuation byte (80 to BF), C0, C1 or F5 to FF in lead position yields one
            // replacement and consumes one byte.
            text += kReplacement;
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool complete = true;
        // Only the first continuation byte has the narrowed range; after it, low and high return
        // to 80 to BF. Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
        for (int k = 1; k < length; ++k, ++j) {
            unsigned char next = j < bytes.size() ? static_cast<unsigned char>(bytes[j]) : 0;
            if (j >= bytes.size() || next < low || next > high) {
                complete = false;
                break;
            }
            value = (value << 6) | (next & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        text += complete ? static_cast<wchar_t>(value) : kReplacement;
        // On a bad or missing byte, j stops at that byte, so it is read again as a new lead. E2 41
        // gives U+FFFD and then 'A'.
        i = j;
    }
    return text;
}

} // namespace

bool PlayerData::Load(Du3::Stream& stream, Du3::StreamLink* link)
{
    if (!Object::Load(stream, link))
        return false;
    String name;
    stream.Read(name);
    stream.Read(mEdition);
    stream.Read(mGender);
    stream.Read(mSuitStyle);
    stream.Read(mSuitHue);
    stream.Read(mDetailHue);
    stream.Read(mSkiStyle);
    stream.Read(mGrip);
    stream.Read(mCarve);
    stream.Read(mSpeed);
    // A single check covers every read above. A short or failed stream rejects the object before
    // any field is validated.
    if (!stream.IsOK())
        return false;
    // Any gender byte other than 0 or 1 fails the load through the stream, with this message.
    if (mGender > 1)
        return stream.Fail("gender flag other than 0 and 1");
    mName = DecodeUtf8Replacing(name.View());
    // Another player's run is outside input: its name is drawn in the race's panels every frame.
    if (mName.size() > kMaxNameCharacters)
        mName.resize(kMaxNameCharacters);
    return true;
}

bool PlayerData::Save(Du3::Stream& stream) const
{
    Object::Save(stream);
    stream.Write(mName);
    stream.Write(mEdition);
    stream.Write(mGender);
    stream.Write(mSuitStyle);
    stream.Write(mSuitHue);
    stream.Write(mDetailHue);
    stream.Write(mSkiStyle);
    stream.Write(mGrip);
    stream.Write(mCarve);
    stream.Write(mSpeed);
    return stream.IsOK();
}

std::unique_ptr<Du3::StringTree> PlayerData::SaveStrings() const
{
    auto tree = std::make_unique<Du3::StringTree>();
    // Only the name, edition, gender and the two style fields appear. The name goes through an
    // ASCII conversion for this text form.
    tree->Append(TypeAndName(TYPE));
    String asciiName;
    Utf16ToAscii(asciiName, mName);
    tree->Append("name = " + asciiName);
    tree->Append(String("edition = " + std::to_string(mEdition)));
    tree->Append(String("gender = " + std::to_string(mGender)));
    tree->Append(String("suitstyle = " + std::to_string(mSuitStyle)));
    tree->Append(String("skistyle = " + std::to_string(mSkiStyle)));
    return tree;
}

int PlayerData::GetMemoryUsed() const
{
    // This counts the name's allocated capacity in wide characters, not its length.
    return Object::GetMemoryUsed() + static_cast<int>(sizeof(PlayerData) - sizeof(Object)) +
           static_cast<int>(mName.capacity() * sizeof(wchar_t));
}

int PlayerData::GetDiskUsed() const
{
    // 33 is the fixed part of the stream form: eight four-byte fields (edition, suit style, two
    // hues, ski style, grip, carve, speed) plus the one gender byte.
    return Object::GetDiskUsed() + Du3::Stream::SizeOf(mName) + 33;
}

bool PlayerData::RegisterStream()
{
    // The flag adds the initializer only once over repeated calls, and the result is true from the
    // first call on.
    if (!msStreamRegistered) {
        Du3::Main::AddInitializer(&PlayerData::InitializeFactory);
        msStreamRegistered = true;
    }
    return msStreamRegistered;
}

void PlayerData::InitializeFactory()
{
    Du3::Stream::RegisterFactory(TYPE.GetName(), &Du3::StreamFactory<PlayerData>);
}
