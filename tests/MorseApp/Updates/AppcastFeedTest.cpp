/*
 * Checks feed parsing and package signature checks on literal feeds and test keys. The parser
 * tests put item fragments into one RSS frame, pass the bytes to AppcastParser::parse, and compare
 * either the items or the AppcastError that comes back. The signature tests sign a short byte
 * string, then change the key, the bytes, the length or the signature text and expect a refusal.
 * The tests share constant text and no mutable state, so their order does not matter.
 */
#include "MorseApp/Updates/AppcastFeed.h"

#include "MorseApp/Updates/UpdateTesting.h"

#include <gmock/gmock.h>

namespace kestrune {
namespace {

using test::TestSigner;

// Declares the sparkle prefix for the whole feed, because the fragments use it without declaring
// it and a namespace-aware reader rejects an unbound prefix.
QByteArray wrap(const QString& items) {
    return (QStringLiteral("<?xml version=\"1.0\"?><rss xmlns:sparkle=\"x\"><channel>"
                           "<title>Channel</title>") +
            items + QStringLiteral("</channel></rss>"))
        .toUtf8();
}

// The tag is left open on purpose: each user appends the remaining attributes and closes it. It
// carries no sparkle:version, so an item needs one from its user to have a build.
const QString enclosure = QStringLiteral(
    "<enclosure url=\"https://u.example/k.tar.xz\" length=\"10\" sparkle:edSignature=\"c2ln\" ");

struct ParseCase {
    // Becomes the suffix of the generated test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    QString items;
    std::int64_t build;
    QString shortVersion;
};

class AppcastParse : public ::testing::TestWithParam<ParseCase> {};

// A sparkle:version child element wins over the enclosure's attribute wherever it stands, but only
// if it is an integer: 12 beats 11 in both orders, while 12a leaves 11 in force.
TEST_P(AppcastParse, ReadsTheBuildAndVersionByTheirPrecedence) {
    const auto items = AppcastParser::parse(wrap(GetParam().items));
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().build, GetParam().build);
    EXPECT_EQ(items->front().shortVersion, GetParam().shortVersion);
}

// In emptyShortVersionAfter the empty element replaces the attribute's 2.0, and an empty short
// version then falls back to the build, giving 57 for both. In repeatedDots the text 2..1b comes
// back unchanged, since a short version is not normalised.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppcastParse,
    ::testing::Values(
        ParseCase{"elementBefore",
                  "<item><sparkle:version>12</sparkle:version>" + enclosure +
                      "sparkle:version=\"11\"/></item>",
                  12, "12"},
        ParseCase{"elementAfter",
                  "<item>" + enclosure +
                      "sparkle:version=\"11\"/><sparkle:version>12</sparkle:version></item>",
                  12, "12"},
        ParseCase{"elementNotInteger",
                  "<item>" + enclosure +
                      "sparkle:version=\"11\"/><sparkle:version>12a</sparkle:version></item>",
                  11, "11"},
        ParseCase{"emptyShortVersionAfter",
                  "<item>" + enclosure +
                      "sparkle:version=\"57\" sparkle:shortVersionString=\"2.0\"/>"
                      "<sparkle:shortVersionString></sparkle:shortVersionString></item>",
                  57, "57"},
        ParseCase{"repeatedDots",
                  "<item>" + enclosure +
                      "sparkle:version=\"3\" sparkle:shortVersionString=\"2..1b\"/></item>",
                  3, "2..1b"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each bad item stands before a good one, which shows that it is dropped on its own and does not
// fail the feed. The bad builds are 4 or unreadable, so a front item with build 5 can only be the
// good one.
TEST(AppcastParser, DropsItemsWithoutAUsableUrlBuildOrVersion) {
    const QString good = "<item>" + enclosure + "sparkle:version=\"5\"/></item>";
    for (const QString& bad :
         {QStringLiteral("<item><title>none</title></item>"),
          QStringLiteral("<item><enclosure sparkle:version=\"4\"/></item>"),
          "<item>" + enclosure +
              "sparkle:version=\"4\" sparkle:shortVersionString=\"1 0\"/></item>",
          "<item>" + enclosure +
              "sparkle:version=\"4\" sparkle:shortVersionString=\"1/0\"/></item>",
          "<item>" + enclosure +
              "sparkle:version=\"4\" sparkle:shortVersionString=\"1.\u00e9\"/></item>",
          "<item>" + enclosure + "sparkle:version=\"12a\"/></item>"}) {
        const auto items = AppcastParser::parse(wrap(bad + good));
        ASSERT_TRUE(items.has_value()) << bad.toStdString();
        ASSERT_EQ(items->size(), 1u) << bad.toStdString();
        EXPECT_EQ(items->front().build, 5);
    }
}

TEST(AppcastParser, ReadsTitlesLengthsMinimumsAndTheSecondEnclosure) {
    // With two enclosures the fields come from different ones: url, length and signature follow
    // the second, while build and short version stay with the first. The second has no signature,
    // so the result is empty and the first one's does not linger beside a url it was not made for.
    const auto items = AppcastParser::parse(wrap(QStringLiteral(
        "<item><title><![CDATA[  Kestrune 2.1 ]]>\n</title>"
        "<sparkle:minimumSystemVersion></sparkle:minimumSystemVersion>"
        "<enclosure url=\"https://a.example/1\" length=\"x\" sparkle:version=\"7\" "
        "sparkle:shortVersionString=\"2.1\" sparkle:edSignature=\"AAAA\"/>"
        "<enclosure url=\"https://a.example/2\" length=\"+42\" sparkle:version=\"8\" "
        "sparkle:shortVersionString=\"9.9\"/></item>")));
    ASSERT_TRUE(items.has_value());
    const AppcastItem& item = items->front();
    EXPECT_EQ(item.title, "Kestrune 2.1");
    EXPECT_EQ(item.url, "https://a.example/2");
    // A leading plus sign is accepted, and the unreadable x of the first enclosure leaves no
    // trace.
    EXPECT_EQ(item.length, 42);
    EXPECT_EQ(item.edSignature, "");
    EXPECT_EQ(item.build, 7);
    EXPECT_EQ(item.shortVersion, "2.1");
    // An empty element is kept as an empty string and not as nullopt. The difference matters
    // later: UpdateChecker::runs accepts a missing minimum but refuses an empty one.
    EXPECT_EQ(item.minimumSystemVersion, std::optional<QString>(""));
}

TEST(AppcastParser, TellsAMalformedFeedFromOneWithoutItems) {
    // The frame takes 75 bytes before the items, so the cut at 80 ends inside the opening item
    // tag. A well-formed feed without a usable item answers noItems instead.
    const std::vector<std::pair<QByteArray, AppcastError>> cases = {
        {QByteArray(), AppcastError::malformedFeed},
        {"not xml at all", AppcastError::malformedFeed},
        {wrap("<item>" + enclosure + "sparkle:version=\"5\"/></item>").left(80),
         AppcastError::malformedFeed},
        {"<rss><channel><item></channel></rss>", AppcastError::malformedFeed},
        {wrap(QString()), AppcastError::noItems},
        // Another prefix is not "sparkle", whatever namespace it is bound to.
        {QByteArray("<rss xmlns:s=\"x\"><channel><item><enclosure url=\"https://a.example/\" "
                    "s:version=\"3\"/></item></channel></rss>"),
         AppcastError::noItems},
    };
    for (const auto& [bytes, error] : cases) {
        const auto items = AppcastParser::parse(bytes);
        ASSERT_FALSE(items.has_value()) << bytes.toStdString();
        EXPECT_EQ(items.error(), error) << bytes.toStdString();
    }
}

TEST(AppcastParser, RefusesAHugeFeedOfNestedEntities) {
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
    // Each entity holds ten references to the one before it. Starting from ten characters for a, b
    // expands to 100 and j to 10 to the power of 10, so a parser that expanded them all would need
    // gigabytes.
    for (char c = 'b'; c <= 'j'; ++c) {
        const char before = static_cast<char>(c - 1);
        bomb += QByteArray("<!ENTITY ") + c + " \"" + QByteArray("&") + before + ";" +
                QByteArray("&") + before + ";&" + before + ";&" + before + ";&" + before + ";&" +
                before + ";&" + before + ";&" + before + ";&" + before + ";&" + before + ";\">";
    }
    bomb += "]><rss><channel><item><title>&j;</title></item></channel></rss>";
    const auto items = AppcastParser::parse(bomb);
    ASSERT_FALSE(items.has_value());
}

TEST(AppcastSignature, DecidesByKeyLengthAndSignature) {
    const TestSigner signer;
    const TestSigner stranger;
    const QByteArray archive("the package's bytes");
    AppcastItem item;
    item.edSignature = signer.sign(archive);
    item.length = archive.size();
    const auto key = std::optional<PublicKey>(signer.key());

    EXPECT_TRUE(AppcastSignature::verify(archive, item, key));
    // A missing key refuses the package; it does not switch the check off.
    EXPECT_FALSE(AppcastSignature::verify(archive, item, std::nullopt));
    EXPECT_FALSE(AppcastSignature::verify(archive, item, stranger.key()));
    // The extra byte breaks the announced length (20 against 19) as well as the signature.
    EXPECT_FALSE(AppcastSignature::verify(archive + "x", item, key));

    AppcastItem anyLength = item;
    // Length 0 means that none was announced, so only the signature decides. Any other value must
    // match exactly, even when the signature is right.
    anyLength.length = 0;
    EXPECT_TRUE(AppcastSignature::verify(archive, anyLength, key));
    AppcastItem wrongLength = item;
    wrongLength.length = archive.size() + 1;
    EXPECT_FALSE(AppcastSignature::verify(archive, wrongLength, key));

    const QByteArray raw = QByteArray::fromBase64(item.edSignature.toLatin1());
    // An Ed25519 signature has 64 bytes, so these try 63 and 65.
    for (const QByteArray& signature : {raw.left(63), raw + "x"}) {
        AppcastItem odd = item;
        odd.edSignature = QString::fromLatin1(signature.toBase64());
        EXPECT_FALSE(AppcastSignature::verify(archive, odd, key));
    }
    AppcastItem broken = item;
    // QByteArray::fromBase64 skips foreign characters by default and would still yield the right
    // 64 bytes here. The refusal therefore depends on strict decoding.
    broken.edSignature.insert(40, u'\n');
    EXPECT_FALSE(AppcastSignature::verify(archive, broken, key));
}

TEST(AppcastSignature, DecodesOnlyAStrict32ByteKey) {
    const TestSigner signer;
    EXPECT_EQ(AppcastSignature::publicKey(signer.publicBase64()), signer.key());
    // 32 bytes take 44 base64 characters including one padding sign, so 43 characters drop the
    // padding. The later cases add a line break, give no text, and give text too short for a key.
    EXPECT_FALSE(AppcastSignature::publicKey(signer.publicBase64().left(43)));
    EXPECT_FALSE(AppcastSignature::publicKey(signer.publicBase64() + "\n"));
    EXPECT_FALSE(AppcastSignature::publicKey(QString()));
    EXPECT_FALSE(AppcastSignature::publicKey(QStringLiteral("AAAA")));
}

} // namespace
} // namespace kestrune
