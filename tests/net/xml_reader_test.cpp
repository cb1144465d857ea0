/*
 * Tests CXmlReader and the tokenizer beneath it. SetText parses a whole document into a table of
 * element records and returns whether it is well-formed; its error text gives byte offsets. Record
 * 0 stands for the document, and the elements follow in document order. Navigation keeps a current
 * element and a current child: FindNext and FindChild search by name, EnterChild makes the found
 * child current, and GetElementText or GetChildText returns unescaped text. Parameterized suites
 * cover documents, fixture files, name matching, Unescape and ScanNode, and plain tests check
 * record layout, error recovery and very deep or very wide documents.
 */
#include "net/xml_reader.h"
#include "net/xml_tokenizer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace brelox {
namespace {

// Follows `path` from the top of the document: FindNext for the first name, then FindChild and
// EnterChild for the others. Returns the text of the element reached, nothing when a step fails.
std::optional<std::string> TextAt(CXmlReader& reader, const std::vector<std::string>& path) {
    // An empty path, or a first name with no top-level match, means the path is not found.
    if (path.empty() || !reader.FindNext(path[0])) {
        return std::nullopt;
    }
    if (path.size() == 1) {
        // A one-name path reads the text of the element that FindNext made current.
        return reader.GetElementText(reader.CurrentElement());
    }
    // Example for {"r", "site", "url"}: FindChild finds site under r and EnterChild makes site
    // current. FindChild then finds url, and the loop ends without entering it, so GetChildText
    // reads url as the current child.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!reader.FindChild(path[i])) {
            return std::nullopt;
        }
        if (i + 1 < path.size()) {
            reader.EnterChild();
        }
    }
    return reader.GetChildText();
}

std::string Repeat(char c, std::size_t count) {
    return std::string(count, c);
}

// One parsed document with its expected SetText result, its exact error text, and the text TextAt
// returns for path.
struct DocumentCase {
    const char* name;
    std::string document;
    bool wellFormed;
    std::string error;
    std::vector<std::string> path;
    // Nothing: the path must not be found.
    std::optional<std::string> text;
};

// Prints only the case name, so a failing case is not dumped with its document, which reaches a
// mebibyte for the longest one.
void PrintTo(const DocumentCase& c, std::ostream* out) {
    *out << c.name;
}

class XmlDocument : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(XmlDocument, LoadsWithItsResultErrorAndTexts) {
    const DocumentCase& c = GetParam();
    CXmlReader reader;
    // Navigation continues even when SetText fails, so ill-formed documents are still searched.
    EXPECT_EQ(reader.SetText(c.document), c.wellFormed) << "error text: " << reader.GetErrorText();
    EXPECT_EQ(reader.GetErrorText(), c.error);
    EXPECT_EQ(TextAt(reader, c.path), c.text);
}

// 1100 and 1 << 20 (1048576) bytes, used to check that a long end tag and a start tag over one
// mebibyte parse in full.
const std::string kLongName = Repeat('n', 1100);
const std::string kLongValue = Repeat('v', 1 << 20);

// Error offsets count bytes up to the tag's '<': in "<r><a></r>", a is at 3 and </r> at 7. An
// ill-formed document keeps what was parsed, so a sibling of the root is still found. References
// decode only when complete and naming a real character; otherwise they stay as written. CDATA
// stays raw and the whitespace around it is dropped, while plain text keeps its spaces. A child
// element leaves its parent without text. A quote counts only right after '=', and a slash after
// an unquoted value belongs to that value.
INSTANTIATE_TEST_SUITE_P(
    XmlDocuments, XmlDocument,
    ::testing::Values(
        DocumentCase{"EmptyDocument", "", false, "Empty document", {"r"}, std::nullopt},
        DocumentCase{"PlainLetters", "just letters", false, "No root element", {""}, std::nullopt},
        DocumentCase{"RootWithSibling", "<a/><b/>", false, "Root element has sibling", {"a"}, ""},
        DocumentCase{"SecondTopLevelElementStillFound",
                     "<a/><b>x</b>",
                     false,
                     "Root element has sibling",
                     {"b"},
                     "x"},
        DocumentCase{"SiteAndUrl",
                     "<r><site><url>a.flv</url></site></r>",
                     true,
                     "",
                     {"r", "site", "url"},
                     "a.flv"},
        DocumentCase{"NamedAndNumericReferences",
                     "<v>a&amp;b &lt;c&gt; &#65;&#x42;</v>",
                     true,
                     "",
                     {"v"},
                     "a&b <c> AB"},
        DocumentCase{"UndecodableReferencesStayAsWritten",
                     "<v>&#X41; &nbsp; &#; &#x; &am</v>",
                     true,
                     "",
                     {"v"},
                     "&#X41; &nbsp; &#; &#x; &am"},
        DocumentCase{"ReferencesBecomeUtf8",
                     "<v>&#233;&#x65E5;&#256;&#x1F600;</v>",
                     true,
                     "",
                     {"v"},
                     "\xC3\xA9\xE6\x97\xA5\xC4\x80\xF0\x9F\x98\x80"},
        DocumentCase{"ReferencesToNoCharacterStayAsWritten",
                     "<v>&#0;&#xD800;&#xDFFF;&#x110000;&#1114112;</v>",
                     true,
                     "",
                     {"v"},
                     "&#0;&#xD800;&#xDFFF;&#x110000;&#1114112;"},
        DocumentCase{"RawUtf8Text",
                     "<v a=\"\xC3\xA9\">caf\xC3\xA9 \xE6\x97\xA5</v>",
                     true,
                     "",
                     {"v"},
                     "caf\xC3\xA9 \xE6\x97\xA5"},
        DocumentCase{
            "CDataKeptAsItIs", "<v>  <![CDATA[<x>&amp;]]>  </v>", true, "", {"v"}, "<x>&amp;"},
        DocumentCase{
            "ShortCDataOpeningHoldsNothing", "<v><![C]]>a<![CDATA]]>b</v>", true, "", {"v"}, "ab"},
        DocumentCase{"NulByteIsOrdinaryText",
                     std::string("<v>a\0b</v>", 10),
                     true,
                     "",
                     {"v"},
                     std::string("a\0b", 3)},
        DocumentCase{"CommentBetweenText", "<v>a<!-- c -->b</v>", true, "", {"v"}, "ab"},
        DocumentCase{"ShortestComment", "<v><!-->t</v>", true, "", {"v"}, "t"},
        DocumentCase{"WhitespaceKeptWithoutMarkup", "<v> a </v>", true, "", {"v"}, " a "},
        DocumentCase{"ChildElementMeansNoText", "<v>a<w/>b</v>", true, "", {"v"}, ""},
        DocumentCase{"MismatchedEndTag",
                     "<r><a></r>",
                     false,
                     "End tag 'r' at offset 7 does not match start tag 'a' at offset 3",
                     {"r", "a"},
                     ""},
        DocumentCase{"LoneEndTag",
                     "<r></x></r>",
                     false,
                     "No start tag for end tag 'x' at offset 3",
                     {"r"},
                     ""},
        DocumentCase{
            "NotEnded", "<r><a>", false, "Element 'a' at offset 3 not ended", {"r", "a"}, ""},
        DocumentCase{"NameStartsWithDigit",
                     "<r><1/></r>",
                     false,
                     "Incorrect tag name character at offset 3",
                     {"r"},
                     ""},
        DocumentCase{"BangFollowedByOtherCharacter",
                     "<r><!x></r>",
                     false,
                     "Incorrect ! tag at offset 3",
                     {"r"},
                     ""},
        DocumentCase{"SingleDashComment",
                     "<r><!-x></r>",
                     false,
                     "Incorrect comment tag at offset 3",
                     {"r"},
                     ""},
        DocumentCase{
            "BracketWithoutCData", "<r><![x]></r>", false, "Incorrect tag at offset 3", {"r"}, ""},
        DocumentCase{"BadDeclarationInsideDoctype",
                     "<!DOCTYPE r [<!D>]><r/>",
                     false,
                     "Incorrect ! tag at offset 13",
                     {"r"},
                     ""},
        DocumentCase{
            "QuotedGreaterThanInAttribute", "<r a=\"x>y\" b = 'p>q'/>", true, "", {"r"}, ""},
        DocumentCase{"QuoteNotAfterEqualsHasNoEffect", "<r a=b\">t</r>", true, "", {"r"}, "t"},
        DocumentCase{"SlashAfterUnquotedValueBelongsToIt",
                     "<r a=b/>",
                     false,
                     "Element 'r' at offset 0 not ended",
                     {"r"},
                     ""},
        DocumentCase{"UnterminatedComment",
                     "<r><!-- never closed",
                     false,
                     "Comment at offset 3 unterminated",
                     {"r"},
                     ""},
        DocumentCase{"UnterminatedEndTag",
                     "<r></r",
                     false,
                     "Element end tag at offset 3 unterminated",
                     {"r"},
                     ""},
        DocumentCase{"UnterminatedStartTag",
                     "<r><a b='>",
                     false,
                     "Element tag at offset 3 unterminated",
                     {"r"},
                     ""},
        DocumentCase{"UnterminatedCData",
                     "<r><![CDATA[x",
                     false,
                     "CDATA Section at offset 3 unterminated",
                     {"r"},
                     ""},
        DocumentCase{"UnterminatedProcessingInstruction",
                     "<r><?pi >",
                     false,
                     "Processing instruction at offset 3 unterminated",
                     {"r"},
                     ""},
        DocumentCase{"UnterminatedDeclaration",
                     "<r><!ENTITY x '>",
                     false,
                     "Doctype at offset 3 unterminated",
                     {"r"},
                     ""},
        DocumentCase{"UnterminatedInsideDoctype",
                     "<r/><!DOCTYPE r [<!-- x",
                     false,
                     "Doctype at offset 4 unterminated",
                     {"r"},
                     ""},
        DocumentCase{"LessThanAtTheEnd", "<r><", false, "tag at offset 3 unterminated", {"r"}, ""},
        DocumentCase{"DeclarationsAndCommentsBeforeRoot",
                     "<?xml version=\"1.0\"?><!-- c --><!DOCTYPE r [<!ELEMENT r ANY>"
                     "<!ATTLIST r a CDATA \"x>\"><!-- in --><?p q?>]><!-- d --><r>t</r>",
                     true,
                     "",
                     {"r"},
                     "t"},
        DocumentCase{"TextBeforeRoot", "hello <r>t</r> bye", true, "", {"r"}, "t"},
        DocumentCase{"EndTagOf1100Bytes",
                     "<" + kLongName + ">t</" + kLongName + ">",
                     true,
                     "",
                     {kLongName},
                     "t"},
        DocumentCase{
            "StartTagOverOneMebibyte", "<r a=\"" + kLongValue + "\">t</r>", true, "", {"r"}, "t"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same checks as DocumentCase, with the document read from a file in the fixtures directory.
struct FixtureCase {
    const char* file;
    bool wellFormed;
    std::string error;
    std::vector<std::string> path;
    std::optional<std::string> text;
};

void PrintTo(const FixtureCase& c, std::ostream* out) {
    *out << c.file;
}

class XmlFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(XmlFixture, LoadsWithItsResultErrorAndTexts) {
    const FixtureCase& c = GetParam();
    CXmlReader reader;
    const std::string path = std::string(testing::kFixturesDir) + "/xml/" + c.file;
    EXPECT_EQ(reader.SetText(testing::ReadFile(path)), c.wellFormed)
        << "error text: " << reader.GetErrorText();
    EXPECT_EQ(reader.GetErrorText(), c.error);
    EXPECT_EQ(TextAt(reader, c.path), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    XmlFiles, XmlFixture,
    ::testing::Values(
        FixtureCase{"lookup-reply.xml",
                    true,
                    "",
                    {"response", "site", "url"},
                    "http://example.com/v/a.flv?x=1&y=2"},
        FixtureCase{
            "prolog-before-root.xml", true, "", {"reply", "url"}, "http://example.com/a.flv"},
        FixtureCase{"mismatched-end-tag.xml",
                    false,
                    "End tag 'r' at offset 9 does not match start tag 'a' at offset 4",
                    {"r", "a"},
                    ""},
        // Elements still open at the end keep their nesting, so the cut-off reply is searchable.
        FixtureCase{"cut-off-reply.xml",
                    false,
                    "Element 'url' at offset 16 not ended",
                    {"response", "site", "url"},
                    ""}));

// FindChild without a prior FindNext first takes the top-level element r and searches its
// children; EnterChild then moves down to site.
TEST(XmlReaderTest, LookupCallSequenceFindsTheUrl) {
    CXmlReader reader;
    ASSERT_TRUE(reader.SetText("<r><site><url>a.flv</url></site></r>"));
    ASSERT_TRUE(reader.FindChild("site"));
    ASSERT_TRUE(reader.EnterChild());
    ASSERT_TRUE(reader.FindChild("url"));
    EXPECT_EQ(reader.GetChildText(), "a.flv");
}

// A plain copy of an ElementRecord, so that fields can be compared in groups with std::tie and
// reported by group.
struct Layout {
    std::int32_t start, length, startTagLength, endTagLength, level;
    std::int32_t parent, firstChild, nextSibling, previousSibling;
    std::uint32_t flags;
};

Layout LayoutOf(const ElementRecord& r) {
    return {r.start,  r.length,     r.startTagLength, r.endTagLength,    r.level,
            r.parent, r.firstChild, r.nextSibling,    r.previousSibling, r.flags};
}

void ExpectLayout(const CXmlReader& reader, const std::vector<Layout>& expected) {
    // ASSERT leaves this helper when the counts differ, so Record is never asked for an index past
    // the table.
    ASSERT_EQ(reader.ElementCount(), static_cast<std::int32_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Layout got = LayoutOf(reader.Record(static_cast<std::int32_t>(i)));
        const Layout& want = expected[i];
        EXPECT_EQ(
            std::tie(got.start, got.length, got.startTagLength, got.endTagLength, got.level),
            std::tie(want.start, want.length, want.startTagLength, want.endTagLength, want.level))
            << "record " << i << " (start, length, start tag, end tag, level)";
        EXPECT_EQ(std::tie(got.parent, got.firstChild, got.nextSibling, got.previousSibling),
                  std::tie(want.parent, want.firstChild, want.nextSibling, want.previousSibling))
            << "record " << i << " (parent, first child, next, previous)";
        EXPECT_EQ(got.flags, want.flags) << "record " << i << " flags";
    }
}

// Flag values copied into std::uint32_t so that they compare with flags as the same type.
constexpr std::uint32_t kNotEnded = ElementRecord::NotEnded;
constexpr std::uint32_t kBadContent = ElementRecord::BadContent;
constexpr std::uint32_t kIllFormed = ElementRecord::IllFormed;

// For "<r><a/><b>t</b></r>" (19 bytes): r has a 3-byte start tag and a 4-byte end tag; a at offset
// 3 is 4 bytes with no end tag; b at 7 is 8 bytes. Index 0 means none for first child and next
// sibling. previousSibling is circular: a, the first child, points to b, the last, and the lone r
// points to itself.
TEST(XmlReaderTest, RecordsHoldOffsetsLevelsAndCircularSiblingLinks) {
    CXmlReader reader;
    ASSERT_TRUE(reader.SetText("<r><a/><b>t</b></r>"));
    ExpectLayout(reader, {
                             {0, 19, 0, 0, 0, 0, 1, 0, 0, 0},
                             {0, 19, 3, 4, 0, 0, 2, 0, 1, 0},
                             {3, 4, 4, 0, 1, 1, 0, 3, 3, 0},
                             {7, 8, 3, 4, 1, 1, 0, 0, 2, 0},
                         });
}

// Closing b and a as not ended hands their children on, in order, to r.
TEST(XmlReaderTest, MismatchedEndTagMovesChildrenOfUnendedElementsOutward) {
    CXmlReader reader;
    EXPECT_FALSE(reader.SetText("<r><a><b><c/><d/></r>"));
    EXPECT_EQ(reader.GetErrorText(),
              "End tag 'r' at offset 18 does not match start tag 'b' at offset 6");
    // Unended a and b keep their levels 1 and 2 and lengths that cover only their start tags, and
    // c and d keep level 3. Only the parent links move to r. The document record is flagged
    // IllFormed.
    ExpectLayout(reader, {
                             {0, 21, 0, 0, 0, 0, 1, 0, 0, kIllFormed},
                             {0, 21, 3, 4, 0, 0, 2, 0, 1, 0},
                             {3, 3, 3, 0, 1, 1, 0, 3, 5, kNotEnded},
                             {6, 3, 3, 0, 2, 1, 0, 4, 2, kNotEnded},
                             {9, 4, 4, 0, 3, 1, 0, 5, 3, 0},
                             {13, 4, 4, 0, 3, 1, 0, 0, 4, 0},
                         });
}

// The lone </x> marks a with BadContent. When </r> closes a as not ended, that mark moves to r,
// and the document record is flagged IllFormed.
TEST(XmlReaderTest, BadContentOfUnendedElementPassesToItsParent) {
    CXmlReader reader;
    EXPECT_FALSE(reader.SetText("<r><a></x></r>"));
    EXPECT_EQ(reader.GetErrorText(), "No start tag for end tag 'x' at offset 6");
    EXPECT_EQ(reader.Record(0).flags, kIllFormed);
    EXPECT_EQ(reader.Record(1).flags, kBadContent);
    EXPECT_EQ(reader.Record(2).flags, kNotEnded);
}

// The bad tag <1> flags a, its innermost open element, and a is still ended normally by </a>, so r
// stays unflagged.
TEST(XmlReaderTest, MarkupErrorMarksTheInnermostOpenElement) {
    CXmlReader reader;
    EXPECT_FALSE(reader.SetText("<r><a><1></a></r>"));
    EXPECT_EQ(reader.Record(0).flags, kIllFormed);
    EXPECT_EQ(reader.Record(1).flags, 0u);
    EXPECT_EQ(reader.Record(2).flags, kBadContent);
}

// The error names a, the innermost element still open, because b closed itself. r and a both get
// NotEnded, b stays a's child, and r has no next sibling.
TEST(XmlReaderTest, ElementsOpenAtTheEndKeepTheirChildren) {
    CXmlReader reader;
    EXPECT_FALSE(reader.SetText("<r><a><b/>"));
    EXPECT_EQ(reader.GetErrorText(), "Element 'a' at offset 3 not ended");
    EXPECT_EQ(reader.Record(1).nextSibling, 0);
    EXPECT_EQ(reader.Record(3).parent, 2);
    EXPECT_EQ(reader.Record(1).flags, kNotEnded);
    EXPECT_EQ(reader.Record(2).flags, kNotEnded);
}

// The end tag is '</', 1100 name bytes and '>', 1103 in all. The start tag length includes the
// whole 1048586-byte value.
TEST(XmlReaderTest, LongTagsKeepTheirFullLengths) {
    const std::string name = Repeat('n', 1100);
    const std::string value = Repeat('v', (1 << 20) + 10);
    const std::string start = "<" + name + " a=\"" + value + "\">";
    CXmlReader reader;
    ASSERT_TRUE(reader.SetText(start + "t</" + name + ">"));
    EXPECT_EQ(reader.Record(1).startTagLength, static_cast<std::int32_t>(start.size()));
    EXPECT_EQ(reader.Record(1).endTagLength, 1103);
}

// Record 70000 is the innermost a, at level 69999 because the root (record 1) is at level 0. Its
// level exceeds 65535, yet its flags must still read 0.
TEST(XmlReaderTest, NestingDeeperThan65535LevelsKeepsLevelsAndFlagsApart) {
    constexpr int kDepth = 70000;
    std::string text;
    for (int i = 0; i < kDepth; ++i) {
        text += "<a>";
    }
    for (int i = 0; i < kDepth; ++i) {
        text += "</a>";
    }
    CXmlReader reader;
    ASSERT_TRUE(reader.SetText(text)) << reader.GetErrorText();
    EXPECT_EQ(reader.Record(kDepth).level, kDepth - 1);
    EXPECT_EQ(reader.Record(kDepth).flags, 0u);
    EXPECT_EQ(reader.Record(kDepth).parent, kDepth - 1);
}

// 200000 empty children of r give 200002 records once the document and the root are counted. Child
// record k starts at 3 + 4·(k − 2), so record 70000 starts at 279995. The first child's
// previousSibling is the last record, 200001, and the last child has no next sibling.
TEST(XmlReaderTest, TableGrowsAcrossSegmentsWithoutMovingRecords) {
    constexpr int kElements = 200000;
    std::string text = "<r>";
    for (int i = 0; i < kElements; ++i) {
        text += "<e/>";
    }
    text += "</r>";
    CXmlReader reader;
    ASSERT_TRUE(reader.SetText(text));
    ASSERT_EQ(reader.ElementCount(), kElements + 2);
    EXPECT_EQ(reader.Record(1).previousSibling, 1) << "a lone child is its own previous sibling";
    EXPECT_EQ(reader.Record(reader.Record(1).firstChild).previousSibling, kElements + 1);
    EXPECT_EQ(reader.Record(70000).start, 3 + 4 * 69998);
    EXPECT_EQ(reader.Record(kElements + 1).nextSibling, 0);
}

struct NameCase {
    const char* searched;
    bool found;
};

class XmlNameMatch : public ::testing::TestWithParam<NameCase> {};

TEST_P(XmlNameMatch, ComparesTheWholeElementName) {
    CXmlReader reader;
    ASSERT_TRUE(reader.SetText("<r><url kind=\"a\">x</url></r>"));
    EXPECT_EQ(reader.FindChild(GetParam().searched), GetParam().found)
        << "searched name '" << GetParam().searched << "'";
}

// In these cases a searched name matches when it equals the element name, or that name followed by
// a space, '=', '/' or '['. The empty name matches, comparison is case-sensitive, and '.'
// continues the name.
INSTANTIATE_TEST_SUITE_P(XmlNames, XmlNameMatch,
                         ::testing::Values(NameCase{"url", true}, NameCase{"", true},
                                           NameCase{"url kind", true}, NameCase{"url=", true},
                                           NameCase{"url/x", true}, NameCase{"url[1]", true},
                                           NameCase{"urls", false}, NameCase{"ur", false},
                                           NameCase{"URL", false}, NameCase{"url.x", false}));

// After the first a, FindChild("a") searches on from the current child and skips b to reach the
// third. EnterChild makes that a the current element, and FindNext then looks only at the siblings
// after it, of which there are none.
TEST(XmlReaderTest, FindNextWalksSiblingsAndSkipsOtherNames) {
    CXmlReader reader;
    ASSERT_TRUE(reader.SetText("<r><a>1</a><b>2</b><a>3</a></r>"));
    ASSERT_TRUE(reader.FindNext("r"));
    ASSERT_TRUE(reader.FindChild("a"));
    EXPECT_EQ(reader.GetChildText(), "1");
    ASSERT_TRUE(reader.FindChild("a"));
    EXPECT_EQ(reader.GetChildText(), "3");
    EXPECT_FALSE(reader.FindChild("a"));
    EXPECT_EQ(reader.GetChildText(), "3") << "a failed search keeps the current child";
    ASSERT_TRUE(reader.EnterChild());
    EXPECT_FALSE(reader.FindNext("b")) << "nothing named b follows the last a";
    EXPECT_FALSE(reader.FindNext());
}

// EnterChild fails before any load, after a load where nothing was found, and after a failed
// FindNext.
TEST(XmlReaderTest, EnterChildNeedsSomethingFound) {
    CXmlReader reader;
    EXPECT_FALSE(reader.EnterChild());
    ASSERT_TRUE(reader.SetText("<r><a/></r>"));
    EXPECT_FALSE(reader.EnterChild());
    EXPECT_FALSE(reader.FindNext("x"));
    EXPECT_FALSE(reader.EnterChild());
}

// Even a failed FindChild leaves the root (record 1) as the current element. CurrentChild 0 means
// no child, so GetChildText is empty. A later FindChild finds a (record 2) without a FindNext.
TEST(XmlReaderTest, FailedFindChildKeepsTheTopLevelElementItTook) {
    CXmlReader reader;
    ASSERT_TRUE(reader.SetText("<r><a/></r>"));
    EXPECT_FALSE(reader.FindChild("x"));
    EXPECT_EQ(reader.CurrentElement(), 1);
    EXPECT_EQ(reader.CurrentChild(), 0);
    EXPECT_EQ(reader.GetChildText(), "") << "no current child";
    ASSERT_TRUE(reader.FindChild("a"));
    EXPECT_EQ(reader.CurrentChild(), 2);
}

// The indices -1 and 1 with no document loaded give empty text.
TEST(XmlReaderTest, QueriesOnAnEmptyReaderFindNothing) {
    CXmlReader reader;
    EXPECT_FALSE(reader.FindNext());
    EXPECT_FALSE(reader.FindChild());
    EXPECT_EQ(reader.GetChildText(), "");
    EXPECT_EQ(reader.GetElementText(-1), "");
    EXPECT_EQ(reader.GetElementText(1), "");
    EXPECT_EQ(reader.GetErrorText(), "");
}

// The cast selects the const char* overload; a null pointer loads as an empty document.
TEST(XmlReaderTest, NullTextCountsAsEmpty) {
    CXmlReader reader;
    EXPECT_FALSE(reader.SetText(static_cast<const char*>(nullptr)));
    EXPECT_EQ(reader.GetErrorText(), "Empty document");
}

// A new load clears the error text and resets the current element and child to 0. The new table
// holds three records: the document, s and b.
TEST(XmlReaderTest, LoadingAgainReplacesDocumentErrorAndPositions) {
    CXmlReader reader;
    EXPECT_FALSE(reader.SetText("<r><a></r>"));
    ASSERT_TRUE(reader.FindChild("a"));
    ASSERT_TRUE(reader.SetText("<s><b>2</b></s>"));
    EXPECT_EQ(reader.GetErrorText(), "");
    EXPECT_EQ(reader.CurrentElement(), 0);
    EXPECT_EQ(reader.CurrentChild(), 0);
    EXPECT_EQ(reader.ElementCount(), 3);
    EXPECT_FALSE(reader.FindChild("a"));
    ASSERT_TRUE(reader.FindChild("b"));
    EXPECT_EQ(reader.GetChildText(), "2");
}

// The text being loaded comes from the reader itself. Record 0's text spans the whole document, so
// it equals the old message, and those plain letters give "No root element".
TEST(XmlReaderTest, LoadingItsOwnErrorTextReadsThatText) {
    CXmlReader reader;
    EXPECT_FALSE(reader.SetText("<a/><b/>"));
    const std::string error = reader.GetErrorText();
    EXPECT_FALSE(reader.SetText(reader.GetErrorText()));
    EXPECT_EQ(reader.GetElementText(0), error) << "the document itself holds the old error text";
    EXPECT_EQ(reader.GetErrorText(), "No root element");
}

struct UnescapeCase {
    std::string text;
    std::string expected;
};

class XmlUnescape : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(XmlUnescape, DecodesWhatItCanAndKeepsTheRest) {
    EXPECT_EQ(CXmlReader::Unescape(GetParam().text), GetParam().expected)
        << "unescaping '" << GetParam().text << "'";
}

// Named references decode only in lower case with their ';', and in a single pass, so &amp;lt;
// gives &lt;. Seven decimal digits with leading zeros still decode, but eight stay as written.
// Code points use the shortest UTF-8 form at each boundary: 0x7F takes one byte, 0x80 and 0x7FF
// two, 0x800 and 0xFFFF three, and 0x10000 to 0x10FFFF four. 0xD7FF and 0xE000 decode, while
// 0xDC00 stays.
INSTANTIATE_TEST_SUITE_P(
    XmlReferences, XmlUnescape,
    ::testing::Values(UnescapeCase{"", ""}, UnescapeCase{"plain", "plain"},
                      UnescapeCase{"&lt;&amp;&gt;&apos;&quot;", "<&>'\""},
                      UnescapeCase{"&LT; &lt &amp", "&LT; &lt &amp"},
                      UnescapeCase{"&amp;lt;", "&lt;"}, UnescapeCase{"&#0000065;", "A"},
                      UnescapeCase{"&#00000065;", "&#00000065;"}, UnescapeCase{"&#x000041;", "A"},
                      UnescapeCase{"&#65x;", "A"}, UnescapeCase{"&#x7f;", "\x7f"},
                      UnescapeCase{"&#x80;", "\xC2\x80"},
                      UnescapeCase{"&#x7FF;&#x800;", "\xDF\xBF\xE0\xA0\x80"},
                      UnescapeCase{"&#xFFFF;&#x10000;", "\xEF\xBF\xBF\xF0\x90\x80\x80"},
                      UnescapeCase{"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
                      UnescapeCase{"&#xD7FF;&#xE000;", "\xED\x9F\xBF\xEE\x80\x80"},
                      UnescapeCase{"&#xDC00;", "&#xDC00;"}, UnescapeCase{"&", "&"},
                      UnescapeCase{"&#", "&#"}, UnescapeCase{"&#6", "&#6"},
                      UnescapeCase{"a&&b", "a&&b"}));

// Length -1 reads up to the terminating zero. Length 5 covers "&lt;b"; length 8 stops before the
// final ';', so that &gt stays as written.
TEST(XmlUnescapeTest, LengthLimitsTheTextAndMinusOneReadsToTheZero) {
    const char* text = "&lt;b&gt;";
    EXPECT_EQ(CXmlReader::Unescape(text, -1), "<b>");
    EXPECT_EQ(CXmlReader::Unescape(text, 5), "<b");
    EXPECT_EQ(CXmlReader::Unescape(text, 8), "<b&gt");
    EXPECT_EQ(CXmlReader::Unescape(nullptr, -1), "");
}

struct TokenCase {
    std::string text;
    NodeKind kind;
    std::int32_t length;
    bool emptyElement;
};

void PrintTo(const TokenCase& c, std::ostream* out) {
    *out << "'" << c.text << "'";
}

class XmlTokenizer : public ::testing::TestWithParam<TokenCase> {};

TEST_P(XmlTokenizer, ScansOneNode) {
    // Scanning from offset 0, next equals the length, because it is the offset where the following
    // node starts.
    const NodeToken token = ScanNode(GetParam().text, 0);
    EXPECT_EQ(static_cast<int>(token.kind), static_cast<int>(GetParam().kind));
    EXPECT_EQ(token.length, GetParam().length);
    EXPECT_EQ(token.next, GetParam().length);
    EXPECT_EQ(token.emptyElement, GetParam().emptyElement);
}

// A whitespace run ends at '<', but text that begins with spaces stays one Text node up to '<'. A
// quoted '>' inside a tag is skipped, even in Error tokens. A tag is empty only when '/' directly
// precedes '>' and does not end an unquoted value. Comments need "-->", instructions "?>" and
// CDATA "]]>", and <!ENTITY is also a Doctype node. "<1 a<b>" shows a malformed tag stopping
// before the next '<'.
INSTANTIATE_TEST_SUITE_P(
    XmlNodes, XmlTokenizer,
    ::testing::Values(TokenCase{"", NodeKind::EndOfText, 0, false},
                      TokenCase{" \t\r\n<a>", NodeKind::Whitespace, 4, false},
                      TokenCase{"  ", NodeKind::Whitespace, 2, false},
                      TokenCase{" x <a>", NodeKind::Text, 3, false},
                      TokenCase{"x", NodeKind::Text, 1, false},
                      TokenCase{"<a b='>'>x", NodeKind::Element, 9, false},
                      TokenCase{"<a/>", NodeKind::Element, 4, true},
                      TokenCase{"<a />", NodeKind::Element, 5, true},
                      TokenCase{"<a b=\"c\"/>", NodeKind::Element, 10, true},
                      TokenCase{"<a b=c/>", NodeKind::Element, 8, false},
                      TokenCase{"<a/ >", NodeKind::Element, 5, false},
                      TokenCase{"<\xC3\xA9/>", NodeKind::Element, 5, true},
                      TokenCase{"</a >x", NodeKind::EndTag, 5, false},
                      TokenCase{"<![CDATA[a>]]>x", NodeKind::CData, 14, false},
                      TokenCase{"<?x a?b>c?>", NodeKind::ProcessingInstruction, 11, false},
                      TokenCase{"<!-- a -> -->x", NodeKind::Comment, 13, false},
                      TokenCase{"<!DOCTYPE a [<!ENTITY b \">\">]>x", NodeKind::Doctype, 30, false},
                      TokenCase{"<!ENTITY b '\"'>x", NodeKind::Doctype, 15, false},
                      TokenCase{"<1 a='>'>x", NodeKind::Error, 9, false},
                      TokenCase{"<1 a<b>", NodeKind::Error, 4, false},
                      TokenCase{"<>", NodeKind::Error, 2, false},
                      TokenCase{"<", NodeKind::Error, 1, false}));

// The seven node kinds OR together to 127, so they can be used as one mask. EndTag, Error and
// EndOfText take 0 and negative values instead.
TEST(XmlTokenizerTest, KindsAreDistinctBits) {
    const int mask = static_cast<int>(NodeKind::Element) | static_cast<int>(NodeKind::Text) |
                     static_cast<int>(NodeKind::Whitespace) | static_cast<int>(NodeKind::CData) |
                     static_cast<int>(NodeKind::ProcessingInstruction) |
                     static_cast<int>(NodeKind::Comment) | static_cast<int>(NodeKind::Doctype);
    EXPECT_EQ(mask, 127);
    EXPECT_EQ(static_cast<int>(NodeKind::EndTag), 0);
    EXPECT_EQ(static_cast<int>(NodeKind::Error), -1);
    EXPECT_EQ(static_cast<int>(NodeKind::EndOfText), -2);
}

// nameBegin and nameEnd are offsets into the scanned text. The end tag's name leaves out '/', the
// instruction's name leaves out '?', and each scan starts at the previous token's next.
TEST(XmlTokenizerTest, NamesOfTagsAreRecorded) {
    const std::string text = "<url kind='a'></url><?xml v?>";
    const NodeToken start = ScanNode(text, 0);
    EXPECT_EQ(text.substr(start.nameBegin, start.nameEnd - start.nameBegin), "url");
    const NodeToken end = ScanNode(text, start.next);
    EXPECT_EQ(text.substr(end.nameBegin, end.nameEnd - end.nameBegin), "url");
    const NodeToken pi = ScanNode(text, end.next);
    EXPECT_EQ(text.substr(pi.nameBegin, pi.nameEnd - pi.nameBegin), "xml");
}

} // namespace
} // namespace brelox
