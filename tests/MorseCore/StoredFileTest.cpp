/*
 * Pins down how stored bytes become JSON and how identifiers are sorted. Parsing reports broken
 * syntax, invalid UTF-8 and too deep nesting through a discarded value, and the cases around the
 * depth limit are built from the shared constant, so they move with it. The ordering test takes
 * plain text comparison as its reference.
 */
#include "MorseCore/StoredFile.h"

#include <QByteArray>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

using namespace kestrune;

namespace {

// An object whose "x" holds arrays nested so that the document has `containers` in all.
QByteArray nested(qsizetype containers) {
    // The object is itself one container, hence the minus one: 3 gives "x" the value [[]]. Pass at
    // least 2, since 1 leaves "x" without a value and the text is no longer JSON.
    return "{\"version\": 1, \"x\": " + QByteArray(containers - 1, '[') +
           QByteArray(containers - 1, ']') + "}";
}

} // namespace

TEST(StoredFile, ParsesWhatTheStoresReadAndRefusesNestingPastTheLimit) {
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<nlohmann::json> parsed; // none: discarded
    };
    const Case cases[] = {
        {"an object", R"({"version": 1, "a": [1, {"b": null}]})",
         nlohmann::json{{"version", 1}, {"a", {1, {{"b", nullptr}}}}}},
        {"a bare value", "2.5", nlohmann::json(2.5)},
        {"not JSON", "{\"version\": 1,", std::nullopt},
        {"empty", "", std::nullopt},
        {"not UTF-8", "\"\xff\"", std::nullopt},
        {"nested to the limit", nested(storedDocumentDepthLimit),
         nlohmann::json::parse(nested(storedDocumentDepthLimit).toStdString())},
        {"one level past it", nested(storedDocumentDepthLimit + 1), std::nullopt},
        {"a million levels", nested(1'000'000), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const nlohmann::json json = parseStoredDocument(c.bytes);
        if (c.parsed) {
            EXPECT_EQ(json, *c.parsed);
        } else {
            EXPECT_TRUE(json.is_discarded());
        }
    }
}

TEST(StoredFile, IdentifiersOrderAsTheirUpperCaseTexts) {
    // Pairs that differ in each field, in the high and the low digits of a byte, and in letters
    // against figures, whose order as numbers and as text could part.
    const char* texts[] = {
        "00000000-0000-4000-8000-000000000000", "0000000A-0000-4000-8000-000000000000",
        "00000010-0000-4000-8000-000000000000", "A0000000-0000-4000-8000-000000000000",
        "0000000A-0001-4000-8000-000000000000", "0000000A-0001-4001-8000-000000000000",
        "0000000A-0001-4001-9000-000000000000", "0000000A-0001-4001-9000-00000000000F",
        "0000000A-0001-4001-9000-F00000000000", "0000000A-0001-4001-C000-000000000000",
        "0000000A-0001-4001-8F00-000000000000", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
    };
    // Both orders of each pair are tried, and each text against itself, where neither may come
    // before the other.
    for (const char* a : texts) {
        for (const char* b : texts) {
            const QUuid first = QUuid::fromString(QLatin1String(a));
            const QUuid second = QUuid::fromString(QLatin1String(b));
            // QByteArray makes this a comparison of characters, not of pointers. Digits sort
            // before letters in ASCII, so 0000000A comes before 00000010, as it does by value.
            EXPECT_EQ(uuidTextBefore(first, second), QByteArray(a) < QByteArray(b))
                << a << " against " << b;
        }
    }
}
