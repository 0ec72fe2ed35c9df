/*
 * Checks that decode_i32_argument takes a named argument out of a command's JSON object as a
 * signed 32-bit integer, or refuses it with a message the caller can show. The messages are
 * compared in full, so their wording is part of what is tested. A key that is absent and a key
 * with an unusable value are refused in different words.
 */
#include "core/preview/index_argument.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brevora::core {
namespace {

TEST(IndexArgument, DecodesOnlyIntegersWithinTheSigned32BitRange) {
    // How a number is written matters as well as its value: 1e2 and 2.0 are refused although they
    // equal integers. The 23-digit number does not fit a 64-bit integer, so the JSON parser turns
    // it into a floating-point value; it must still be reported as out of range and not as a
    // fraction. The lowest value is spelt -2147483647 - 1 because 2147483648 does not fit an int
    // before the minus is applied.
    static const struct {
        const char* args;
        std::optional<std::int32_t> value;  // nullopt: the decoder must refuse
        const char* reason;                 // the end of the refusal, after the command and argument are named
    } cases[] = {
        {R"({"index":0})", 0, ""},
        {R"({"index":-1})", -1, ""},
        {R"({"index":2147483647})", 2147483647, ""},
        {R"({"index":-2147483648})", -2147483647 - 1, ""},
        {R"({"index":3,"other":"ignored"})", 3, ""},
        {R"({"index":"3"})", std::nullopt, "expected a signed 32-bit integer, got the string \"3\""},
        {R"({"index":1.5})", std::nullopt,
         "expected a signed 32-bit integer, got the number 1.5, written with a "
         "fraction or exponent"},
        {R"({"index":1e2})", std::nullopt,
         "expected a signed 32-bit integer, got the number 100.0, written with a "
         "fraction or exponent"},
        {R"({"index":2.0})", std::nullopt,
         "expected a signed 32-bit integer, got the number 2.0, written with a "
         "fraction or exponent"},
        {R"({"index":true})", std::nullopt, "expected a signed 32-bit integer, got the boolean true"},
        {R"({"index":null})", std::nullopt, "expected a signed 32-bit integer, got null"},
        {R"({"index":[1]})", std::nullopt, "expected a signed 32-bit integer, got an array"},
        {R"({"index":{"n":1}})", std::nullopt, "expected a signed 32-bit integer, got an object"},
        {R"({"index":2147483648})", std::nullopt,
         "expected a signed 32-bit integer, got 2147483648, outside the range -2147483648 to 2147483647"},
        {R"({"index":-2147483649})", std::nullopt,
         "expected a signed 32-bit integer, got -2147483649, outside the range -2147483648 to 2147483647"},
        {R"({"index":99999999999999999999999})", std::nullopt,
         "expected a signed 32-bit integer, got 9.999999999999999e+22, outside the range -2147483648 to 2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const result<std::int32_t> decoded =
            decode_i32_argument(nlohmann::json::parse(c.args), "load_image_by_index", "index");
        // This asks whether a value is expected, not whether it is nonzero, so the case for index
        // 0 takes this branch too.
        if (c.value) {
            ASSERT_TRUE(decoded.ok()) << decoded.message();
            EXPECT_EQ(decoded.value(), *c.value);
        } else {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.message(),
                      std::string("invalid argument `index` for command `load_image_by_index`: ") + c.reason);
        }
    }
}

TEST(IndexArgument, AMissingKeyNamesTheCommandAndTheKey) {
    // Keys are matched by case, so "Index" does not supply "index". A null under the right key is
    // not missing: the table above expects it to be refused as a wrong type.
    for (const char* args : {R"({})", R"({"Index":1})", R"({"other":1})"}) {
        SCOPED_TRACE(args);
        const result<std::int32_t> decoded =
            decode_i32_argument(nlohmann::json::parse(args), "load_image_by_index", "index");
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.message(), "command `load_image_by_index` is missing the required argument `index`");
    }
}

}  // namespace
}  // namespace brevora::core
