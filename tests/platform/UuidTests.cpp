/*
 * Tests Uuid: random() gives version 4 values that print in canonical upper-case form and parse
 * back to themselves. Parsing accepts either case but only the exact 8-4-4-4-12 layout. Equality
 * and ordering follow the bytes.
 */
#include "base/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <unordered_set>

namespace orvane::base {
namespace {

TEST(Uuid, RandomUuidsAreVersion4InCanonicalUpperCase)
{
    // The third group starts with the version digit 4; the fourth group's first digit is 8, 9, A
    // or B, the variant bits 10.
    const std::regex canonical("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid uuid = Uuid::random();
        const std::string text = uuid.uuidString();
        ASSERT_TRUE(std::regex_match(text, canonical)) << text;
        EXPECT_EQ(Uuid::parse(text), uuid);
        seen.insert(uuid);
    }
    // 1000 distinct values in the set also exercises std::hash<Uuid>.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase)
{
    const auto uuid = Uuid::parse("b1e79870-1e8a-4862-ba27-4fb59b063c1e");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->uuidString(), "B1E79870-1E8A-4862-BA27-4FB59B063C1E");
    // Bytes follow the text order: the first hex pair is byte 0 and the last is byte 15.
    EXPECT_EQ(uuid->bytes()[0], 0xB1);
    EXPECT_EQ(uuid->bytes()[15], 0x1E);
    EXPECT_EQ(Uuid::parse("B1E79870-1E8A-4862-BA27-4FB59B063C1E"), uuid);
    // A default-constructed Uuid is all zero bytes.
    EXPECT_EQ(Uuid().uuidString(), "00000000-0000-0000-0000-000000000000");
}

TEST(Uuid, RejectsAnythingButTheCanonicalForm)
{
    for (const char* text : {
             "",
             "B1E79870-1E8A-4862-BA27-4FB59B063C1",   // one digit short
             "B1E79870-1E8A-4862-BA27-4FB59B063C1EE", // one digit more
             "B1E798701E8A-4862-BA27-4FB59B063C1E-",  // hyphen moved
             "B1E79870-1E8A-4862-BA27_4FB59B063C1E",  // not a hyphen
             "G1E79870-1E8A-4862-BA27-4FB59B063C1E",  // not hexadecimal
             "{1E79870-1E8A-4862-BA27-4FB59B063C1E}",
             " 1E79870-1E8A-4862-BA27-4FB59B063C1E",
         }) {
        EXPECT_FALSE(Uuid::parse(text)) << text;
    }
}

TEST(Uuid, ComparesByBytes)
{
    const auto a = *Uuid::parse("00000000-0000-0000-0000-000000000001");
    const auto b = *Uuid::parse("00000000-0000-0000-0000-000000000002");
    // Only the last byte differs, and 0x01 < 0x02 decides the order.
    EXPECT_LT(a, b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, *Uuid::parse("00000000-0000-0000-0000-000000000001"));
}

} // namespace
} // namespace orvane::base
