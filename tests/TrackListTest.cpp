// The iXML TRACK_LIST, read and rewritten by hand: recorders' documents, odd but sound ones, and
// hostile ones that must be refused rather than rewritten wrong.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "wave/TrackList.h"

namespace {

using namespace std::string_literals;
using wave::IxmlTrack;

// Both interleave indexes are left empty, and the expected list numbers them 1 and 2 by position.
// The channel indexes 3 and 4 differ from those positions, so mixing up the two fields would show.
// The second track has no function, so its TRACK gets no FUNCTION element.
const std::vector<IxmlTrack> twoTracks = {{"3", "", "BOOM", "MS-M"}, {"4", "", "Lav Georgie", ""}};

// The TRACK_LIST that twoTracks gives, with line ends le.
std::string twoTrackList(const std::string& le) {
    // No line end follows the closing tag: what comes after the list belongs to the document, so
    // each case spells it out itself.
    return "<TRACK_LIST>" + le + "<TRACK_COUNT>2</TRACK_COUNT>" + le + "<TRACK>" + le +
           "<CHANNEL_INDEX>3</CHANNEL_INDEX>" + le + "<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>" + le +
           "<NAME>BOOM</NAME>" + le + "<FUNCTION>MS-M</FUNCTION>" + le + "</TRACK>" + le +
           "<TRACK>" + le + "<CHANNEL_INDEX>4</CHANNEL_INDEX>" + le +
           "<INTERLEAVE_INDEX>2</INTERLEAVE_INDEX>" + le + "<NAME>Lav Georgie</NAME>" + le +
           "</TRACK>" + le + "</TRACK_LIST>";
}

struct RewriteCase {
    std::string name;
    std::string document;
    std::string expected;  // empty: refused
    // Defaulted so that a case which expects a document can leave it out; it is compared only when
    // expected is empty.
    std::string problem = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RewriteCase. A failure then shows the case name, the only place it appears, since the instances
// themselves are numbered.
void PrintTo(const RewriteCase& c, std::ostream* out) {
    *out << c.name;
}

class RewriteTest : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTest, RewritesOrRefuses) {
    const RewriteCase& c = GetParam();
    const wave::TrackListRewrite result = wave::rewriteTrackList(c.document, twoTracks);
    if (c.expected.empty()) {
        // The streamed dereference runs only when the expectation fails, which is just when there
        // is a document to show.
        EXPECT_FALSE(result.document) << *result.document;
        EXPECT_EQ(result.problem, c.problem);
    } else {
        // Must be an ASSERT: the comparison below dereferences the document.
        ASSERT_TRUE(result.document) << result.problem;
        EXPECT_EQ(*result.document, c.expected);
    }
}

const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BWFXML>\r\n";
// Its line ends are CRLF even where a case puts it in a document with LF around it. There the new
// list is expected with LF, so the ends inside the replaced list do not decide.
const std::string oneTrack =
    "<TRACK_LIST>\r\n<TRACK_COUNT>1</TRACK_COUNT>\r\n<TRACK>\r\n<CHANNEL_INDEX>1</CHANNEL_INDEX>"
    "\r\n<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>\r\n<NAME>Boom</NAME>\r\n</TRACK>\r\n</TRACK_LIST>";
// Ends without a line end; the case adds one after it and expects that to vanish along with the
// element.
const std::string fileSet =
    "<FILE_SET>\r\n<TOTAL_FILES>2</TOTAL_FILES>\r\n<FAMILY_UID>F1</FAMILY_UID>\r\n"
    "<FILE_SET_INDEX>A</FILE_SET_INDEX>\r\n</FILE_SET>";

// Byte positions in the problems count from 0 and name the '<' at fault: in Mismatched, <BWFXML>
// fills bytes 0 to 7 and <A> 8 to 10, so </B> is at 11. The s suffix on the RecorderFile endings
// keeps their two NUL bytes, which a plain literal would lose when appended. A list that replaces
// another adds nothing around it, while one added before the root's end tag brings a line end
// after it, LF if the document has none.
INSTANTIATE_TEST_SUITE_P(
    Documents, RewriteTest,
    testing::Values(
        // A recorder's mono file: the list is replaced where it stands, the file set goes with its
        // line, everything else stays byte for byte.
        RewriteCase{"RecorderFile",
                    head + "<SCENE>12</SCENE>\r\n" + fileSet + "\r\n" + oneTrack +
                        "\r\n<SPEED><NOTE>x</NOTE></SPEED>\r\n</BWFXML>\r\n\0\0"s,
                    head + "<SCENE>12</SCENE>\r\n" + twoTrackList("\r\n") +
                        "\r\n<SPEED><NOTE>x</NOTE></SPEED>\r\n</BWFXML>\r\n\0\0"s},
        RewriteCase{"NoListAddsOneLastWithTheDocumentsLineEnds",
                    "<BWFXML>\n\t<TAKE>3</TAKE>\n</BWFXML>",
                    "<BWFXML>\n\t<TAKE>3</TAKE>\n" + twoTrackList("\n") + "\n</BWFXML>"},
        RewriteCase{"EmptyListAndAttributes",
                    "<BWFXML a=\"1>2\"><TRACK_LIST attr='x'/><FILE_SET/></BWFXML>",
                    "<BWFXML a=\"1>2\">" + twoTrackList("\n") + "</BWFXML>"},
        RewriteCase{"ASecondListGoes",
                    "<BWFXML>\n" + oneTrack + "\n<TRACK_LIST></TRACK_LIST>\n</BWFXML>",
                    "<BWFXML>\n" + twoTrackList("\n") + "\n</BWFXML>"},
        // Lists and sets that are not children of BWFXML are not the document's own.
        RewriteCase{"NestedListsStay",
                    "<BWFXML><HISTORY><TRACK_LIST>old</TRACK_LIST><FILE_SET/></HISTORY></BWFXML>",
                    "<BWFXML><HISTORY><TRACK_LIST>old</TRACK_LIST><FILE_SET/></HISTORY>" +
                        twoTrackList("\n") + "\n</BWFXML>"},
        RewriteCase{
            "ADocumentTypeIsSteppedOver",
            "<!DOCTYPE BWFXML [<!ENTITY e '>'>]>\n<BWFXML><TRACK_LIST/></BWFXML>",
            "<!DOCTYPE BWFXML [<!ENTITY e '>'>]>\n<BWFXML>" + twoTrackList("\n") + "</BWFXML>"},
        RewriteCase{"TagsInCommentsAndCdataAreText",
                    "<BWFXML><!-- <TRACK_LIST> --><NOTE><![CDATA[</BWFXML><FILE_SET>]]></NOTE>"
                    "</BWFXML>",
                    "<BWFXML><!-- <TRACK_LIST> --><NOTE><![CDATA[</BWFXML><FILE_SET>]]></NOTE>" +
                        twoTrackList("\n") + "\n</BWFXML>"},
        // Hostile or broken documents are refused, never rewritten into something else.
        RewriteCase{"NoRoot", "just text", "", "no element"},
        RewriteCase{"OtherRoot", "<XML><TRACK_LIST/></XML>", "",
                    "the root element is XML, not BWFXML"},
        RewriteCase{"EmptyRoot", "<BWFXML/>", "", "the BWFXML element is empty"},
        RewriteCase{"Unclosed", "<BWFXML><TRACK_LIST>", "", "the element TRACK_LIST is not closed"},
        RewriteCase{"Mismatched", "<BWFXML><A></B></BWFXML>", "",
                    "an end tag closes no open element at byte 11"},
        RewriteCase{"EndTagWithoutName", "<BWFXML></ ></BWFXML>", "",
                    "an end tag names no element at byte 8"},
        RewriteCase{"CommentNotClosed", "<BWFXML><!-- </BWFXML>", "",
                    "a comment is not closed at byte 8"},
        RewriteCase{"CdataNotClosed", "<BWFXML><![CDATA[ ", "",
                    "a CDATA section is not closed at byte 8"},
        RewriteCase{"TagNotClosed", "<BWFXML><TRACK_LIST a=\"></BWFXML>", "",
                    "a tag is not closed at byte 8"},
        RewriteCase{"LessThanInText", "<BWFXML>a < b</BWFXML>", "",
                    "a '<' starts no tag at byte 10"},
        RewriteCase{"DocumentTypeNotClosed", "<!DOCTYPE x [<!ENTITY e 'v'><BWFXML></BWFXML>", "",
                    "a declaration is not closed at byte 0"},
        RewriteCase{"TwoRoots", "<BWFXML></BWFXML><BWFXML></BWFXML>", "",
                    "a second root element at byte 17"}));

TEST(RewriteTrackList, RefusesNestingDeeperThanAnyIxml) {
    std::string deep = "<BWFXML>";
    // The root is level 1, so 63 of these reach level 64 and the next is refused, at byte 8 + 63 *
    // 3 = 197. Nothing is ever closed, so the depth must be reported before the missing end tags.
    for (int i = 0; i < 100; ++i) deep += "<A>";
    const wave::TrackListRewrite result = wave::rewriteTrackList(deep, twoTracks);
    EXPECT_FALSE(result.document);
    EXPECT_EQ(result.problem, "elements nested more than 64 deep at byte 197");
}

// The tracks are text: written as XML text, they read back as they were given.
TEST(RewriteTrackList, WritesTheTracksAsText) {
    const std::vector<IxmlTrack> tracks = {{"1", "", "Lav & <Anna>", "M\"S\""}};
    // The root holds no list, so the tracks read back below can only come from the one written
    // here.
    const wave::TrackListRewrite result = wave::rewriteTrackList("<BWFXML></BWFXML>", tracks);
    ASSERT_TRUE(result.document) << result.problem;
    EXPECT_NE(result.document->find("<NAME>Lav &amp; &lt;Anna&gt;</NAME>"), std::string::npos);
    std::vector<IxmlTrack> expected = tracks;
    // The index was given empty and is written as the track's position, so it is the one field
    // that reads back changed.
    expected[0].interleaveIndex = "1";
    EXPECT_EQ(wave::readIxmlFields(*result.document).tracks, expected);
}

// Each byte that is not part of valid text becomes its own '?': the cut sequence E2 82 gives two,
// the surrogate ED A0 80 three. Valid sequences of two, three and four bytes pass unchanged. The
// literals are split after the hex escapes because an escape takes in every hex digit that
// follows: "\x01b" would be the single byte 1B.
TEST(XmlText, EscapesMarkupAndReplacesWhatIsNoText) {
    EXPECT_EQ(wave::xmlText("Boom & <Lav>"), "Boom &amp; &lt;Lav&gt;");
    EXPECT_EQ(wave::xmlText("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA4"),
              "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA4");
    // A control byte, a lone continuation byte, a cut sequence, an overlong form, a surrogate.
    EXPECT_EQ(wave::xmlText("a\x01"
                            "b\x80"
                            "c\xE2\x82"
                            "d\xC0\xAF"
                            "e\xED\xA0\x80"),
              "a?b?c??d??e???");
}

}  // namespace
