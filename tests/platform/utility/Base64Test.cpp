#include "platform/utility/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Base64Test, EncodesTheRfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(BinToBase64(Bytes(plain)), encoded);
        std::vector<uint8_t> decoded = {1, 2, 3};
        ASSERT_TRUE(Base64ToBin(String(encoded), decoded)) << encoded;
        EXPECT_EQ(decoded, Bytes(plain));
    }
}

TEST(Base64Test, RoundTripsEveryByteValueAtEveryLengthOfTheLastGroup)
{
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<uint8_t>(255 - i));
    for (size_t length : {size_t(254), size_t(255), size_t(256)}) {
        std::vector<uint8_t> bytes(all.begin(), all.begin() + static_cast<long>(length));
        String text = BinToBase64(bytes);
        EXPECT_EQ(text.GetLength() % 4, 0);
        std::vector<uint8_t> back;
        ASSERT_TRUE(Base64ToBin(text, back));
        EXPECT_EQ(back, bytes);
    }
    EXPECT_EQ(BinToBase64(std::vector<uint8_t>{0xFB, 0xFF}), "+/8=");
}

TEST(Base64Test, RefusesBadTextAndKeepsTheOutput)
{
    const char* refused[] = {
        "Zg",        // not a multiple of 4
        "Zg=",       // likewise
        "Zm9v\n",    // line break
        "Zm 9",      // blank
        "Zm9-",      // URL-safe alphabet is not ours
        "Z===",      // three padding characters
        "====",
        "Zg==Zm8=",  // padding before the end
        "Zm=v",      // '=' inside a group
        "Zh==",      // padding bits not zero ("Zg==" is the only text of "f")
        "Zm9=",      // likewise for two bytes
        "Zm9v\xC3\xA4\xC3\xA4",
    };
    for (const char* text : refused) {
        std::vector<uint8_t> output = {7};
        EXPECT_FALSE(Base64ToBin(std::string_view(text), output)) << text;
        EXPECT_EQ(output, std::vector<uint8_t>{7}) << text;
    }
}

} // namespace
