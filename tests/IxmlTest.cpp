// The iXML reader: its tokens, the fields it reads from documents as recorders write them and
// from odd and hostile ones, what a take is told of them, and that reading a chunk stays inside
// it and bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/ReadInMemory.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"
#include "wave/ByteSource.h"
#include "wave/Ixml.h"
#include "wave/WaveReader.h"

namespace wave {

// The fields a failure shows: those that are set, and the problem.
void PrintTo(const IxmlFields& fields, std::ostream* os) {
    // The pairs hold pointers into fields, so nothing is copied and they are valid only during
    // this call. Tracks and problem are left out of the table because they print in their own form
    // below. A text field missing here would go unseen in a failure's output.
    const std::pair<const char*, const std::string*> named[] = {
        {"tape", &fields.tape},
        {"scene", &fields.scene},
        {"take", &fields.take},
        {"note", &fields.note},
        {"circled", &fields.circled},
        {"fileUid", &fields.fileUid},
        {"familyUid", &fields.familyUid},
        {"fileSetIndex", &fields.fileSetIndex},
        {"totalFiles", &fields.totalFiles},
        {"timecodeRate", &fields.timecodeRate},
        {"timecodeFlag", &fields.timecodeFlag},
        {"timestampSampleRate", &fields.timestampSampleRate},
        {"parentUid", &fields.parentUid},
        {"parentFilename", &fields.parentFilename},
        {"trackCount", &fields.trackCount}};
    for (const auto& [name, value] : named) {
        if (!value->empty())
            *os << name << "='" << *value << "' ";
    }
    // Each track prints its four values by position, empty ones too, so a missing one shows as a
    // gap: the recorder's track prints as "track(1,,Boom,) ".
    for (const IxmlTrack& track : fields.tracks)
        *os << "track(" << track.channelIndex << "," << track.interleaveIndex << "," << track.name
            << "," << track.function << ") ";
    *os << "problem='" << fields.problem << "'";
}

}  // namespace wave

namespace {

using support::asBytes;
using support::Bytes;
using wave::IxmlFields;
using wave::IxmlTake;
using wave::IxmlTrack;
using namespace std::string_literals;

// The document puts a '>' where a naive search for the end of a construct would stop early: in an
// entity's quoted value, in a comment inside the document type and in a quoted attribute. Stopping
// at one of them would turn the rest of that construct into text tokens and change the list.
TEST(IxmlTokenizer, GivesTagsAndTextWithTheirPlacesAndStepsOverTheRest) {
    const std::string document =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE BWFXML [<!ENTITY e '>'> <!-- ] > -->]>"
        "<BWFXML a='<x>'><!-- <SCENE> -->A&amp;<![CDATA[<B>]]><C/></BWFXML >";
    wave::IxmlTokenizer tokens(document);
    std::vector<std::string> seen;
    while (const auto token = tokens.next()) {
        // begin and end are byte offsets into the document, with end one past the last byte, so
        // "<C/>" comes back as exactly its four bytes.
        const std::string bytes = document.substr(token->begin, token->end - token->begin);
        switch (token->kind) {
            case wave::IxmlToken::Kind::startTag:
                seen.push_back("start " + std::string(token->name) + " " + bytes);
                break;
            case wave::IxmlToken::Kind::emptyTag:
                seen.push_back("empty " + std::string(token->name) + " " + bytes);
                break;
            case wave::IxmlToken::Kind::endTag:
                seen.push_back("end " + std::string(token->name) + " " + bytes);
                break;
            case wave::IxmlToken::Kind::text:
                // A text token is noted without its place; the tags and the CDATA section show
                // theirs through bytes.
                seen.push_back("text " + std::string(token->text));
                break;
            case wave::IxmlToken::Kind::cdata:
                seen.push_back("cdata " + std::string(token->text) + " " + bytes);
                break;
        }
    }
    // The loop ends as soon as next() gives nothing; an empty problem tells that this was the end
    // of the document and not a fault.
    EXPECT_EQ(tokens.problem(), "");
    // The first text is the newline between the XML declaration and the document type. "A&amp;"
    // stays as written, since the tokenizer replaces no entities; the fields read by
    // readIxmlFields have them replaced. The end tag's name comes without the space that its bytes
    // still hold.
    const std::vector<std::string> expected = {"text \n",      "start BWFXML <BWFXML a='<x>'>",
                                               "text A&amp;",  "cdata <B> <![CDATA[<B>]]>",
                                               "empty C <C/>", "end BWFXML </BWFXML >"};
    EXPECT_EQ(seen, expected);
}

// One document and all that readIxmlFields must give for it. The names go through
// support::caseName into GoogleTest's test names, which must be unique and hold only letters,
// digits and underscores.
struct FieldsCase {
    std::string name;
    std::string document;
    IxmlFields expected;  // its problem included
};

// GoogleTest finds this overload by argument type and prints a case by its name; without it, a
// failure would dump the struct's raw bytes.
void PrintTo(const FieldsCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadIxmlFields : public testing::TestWithParam<FieldsCase> {};

TEST_P(ReadIxmlFields, ReadsEachFieldAtItsPlace) {
    const IxmlFields read = wave::readIxmlFields(GetParam().document);
    const IxmlFields& expected = GetParam().expected;
    // The problem is compared on its own first, because a wrong one usually explains the
    // differences that the comparison of all fields then reports.
    EXPECT_EQ(read.problem, expected.problem);
    EXPECT_EQ(read, expected) << "scene '" << read.scene << "' take '" << read.take << "' family '"
                              << read.familyUid << "' index '" << read.fileSetIndex << "' note '"
                              << read.note << "' tracks " << read.tracks.size();
}

// Every field not passed stays empty, so an expectation made here also demands that nothing else
// was read from the document.
IxmlFields sceneAndTake(std::string scene, std::string take, std::string problem = {}) {
    IxmlFields fields;
    fields.scene = std::move(scene);
    fields.take = std::move(take);
    fields.problem = std::move(problem);
    return fields;
}

// The same body serves as a document of its own and as a chunk between other bytes, so it is kept
// as a string that can be concatenated.
const std::string recorderDocument = [] {
    const Bytes body = support::ixmlBody("12A", "3", "SDV-7F3A-0001", "2");
    return std::string(body.begin(), body.end());
}();

// What recorderDocument must give. The scene, take, family and index are the arguments passed to
// support::ixmlBody; the total of 2 files, the track count and the Boom track come from that
// builder itself, so a change to it must be repeated here.
IxmlFields recorderFields() {
    IxmlFields fields = sceneAndTake("12A", "3");
    fields.familyUid = "SDV-7F3A-0001";
    fields.fileSetIndex = "2";
    fields.totalFiles = "2";
    fields.trackCount = "1";
    fields.tracks = {{"1", "", "Boom", ""}};
    return fields;
}

// The expectation for the document that fills every field. Each value is different, so two fields
// swapped by the reader would show.
IxmlFields everyField() {
    IxmlFields fields;
    fields.tape = "T1";
    fields.scene = "12";
    fields.take = "4";
    fields.note = "wind";
    fields.circled = "TRUE";
    fields.fileUid = "U1";
    fields.familyUid = "F1";
    fields.fileSetIndex = "B";
    fields.totalFiles = "3";
    fields.timecodeRate = "24000/1001";
    fields.timecodeFlag = "NDF";
    fields.timestampSampleRate = "48000";
    fields.parentUid = "P1";
    fields.parentFilename = "A101_1.WAV";
    fields.trackCount = "2";
    // The first track has " 2 " trimmed, "&amp;" replaced and its second NAME ignored. The second
    // takes its name from a CDATA section and has no channel index. The third has a name of 257
    // bytes, one too many, which leaves the name empty but not the channel index after it. The
    // tracks under HISTORY and in the second TRACK_LIST do not appear at all.
    fields.tracks = {{"2", "1", "Lav & Boom", "M"}, {"", "2", "x", ""}, {"9", "", "", ""}};
    return fields;
}

// Byte positions in the problems count from 0 and point at the start of the faulty tag. In
// ASecondRoot, "<BWFXML><SCENE>1</SCENE></BWFXML>" takes 8 + 7 + 1 + 8 + 9 = 33 bytes, so the
// second root starts at byte 33. An element left open is reported by name instead, and its partial
// text is not kept. Length is counted after trimming: 256 bytes between two spaces are kept, while
// 257 leave the field empty instead of cutting it.
INSTANTIATE_TEST_SUITE_P(
    Documents, ReadIxmlFields,
    testing::Values(
        FieldsCase{"AsARecorderWritesIt", recorderDocument, recorderFields()},
        FieldsCase{"EveryFieldAtItsPlace",
                   "<BWFXML><TAPE>T1</TAPE><SCENE>12</SCENE><TAKE>4</TAKE><NOTE>wind</NOTE>"
                   "<CIRCLED>TRUE</CIRCLED><FILE_UID>U1</FILE_UID>"
                   "<FILE_SET><TOTAL_FILES>3</TOTAL_FILES><FAMILY_UID>F1</FAMILY_UID>"
                   "<FILE_SET_INDEX>B</FILE_SET_INDEX></FILE_SET>"
                   "<SPEED><TIMECODE_RATE>24000/1001</TIMECODE_RATE><TIMECODE_FLAG>NDF"
                   "</TIMECODE_FLAG><TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE></SPEED>"
                   "<HISTORY><PARENT_FILENAME>A101_1.WAV</PARENT_FILENAME><PARENT_UID>P1"
                   "</PARENT_UID><TRACK_LIST><TRACK><NAME>no</NAME></TRACK></TRACK_LIST>"
                   "</HISTORY><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
                   "<TRACK><CHANNEL_INDEX> 2 </CHANNEL_INDEX><INTERLEAVE_INDEX>1"
                   "</INTERLEAVE_INDEX><NAME>Lav &amp; Boom</NAME><FUNCTION>M</FUNCTION>"
                   "<NAME>second</NAME></TRACK>"
                   "<TRACK><NAME><![CDATA[x]]></NAME><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX>"
                   "</TRACK><TRACK><NAME>" +
                       support::text(257) +
                       "</NAME><CHANNEL_INDEX>9</CHANNEL_INDEX></TRACK></TRACK_LIST>"
                       "<TRACK_LIST><TRACK><NAME>later</NAME></TRACK></TRACK_LIST></BWFXML>",
                   everyField()},
        // A field in a comment, a processing instruction or a CDATA section is no field; a
        // CDATA section is text.
        FieldsCase{"CommentedFieldsAreNone",
                   "<BWFXML><!-- <SCENE>99</SCENE> --><SCENE>12</SCENE><TAKE>3</TAKE></BWFXML>",
                   sceneAndTake("12", "3")},
        FieldsCase{"ProcessingInstructionsAndDocumentTypesAreSteppedOver",
                   "<?xml version=\"1.0\"?><!DOCTYPE BWFXML [<!ENTITY s \"<SCENE>9</SCENE>\">]>"
                   "<BWFXML><?pi <SCENE>9</SCENE>?><TAKE>2</TAKE></BWFXML>",
                   sceneAndTake("", "2")},
        FieldsCase{"CdataIsText",
                   "<BWFXML><TAKE><![CDATA[<SCENE>9</SCENE>]]></TAKE><SCENE><![CDATA[ 4 ]]>B"
                   "</SCENE></BWFXML>",
                   sceneAndTake("4 B", "<SCENE>9</SCENE>")},
        FieldsCase{"TrimmedWithEntitiesAndCharacterReferences",
                   "<BWFXML><SCENE>\r\n\t Tom &amp; Jerry&apos;s &lt;&gt;&quot; </SCENE>"
                   "<TAKE>&#55;&#x41;&#xe8;</TAKE></BWFXML>",
                   sceneAndTake("Tom & Jerry's <>\"", "7A\xC3\xA8")},
        FieldsCase{"EntitiesThatCannotBeReplaced",
                   "<BWFXML><SCENE>A&nbsp;</SCENE><TAKE>1&amp</TAKE><TAPE>&#0;</TAPE>"
                   "<NOTE>&#x110000;</NOTE><CIRCLED>&#;</CIRCLED></BWFXML>",
                   {}},
        // The first element of a name at its place decides, with a value or none.
        FieldsCase{"TheFirstDecides",
                   "<BWFXML><SCENE/><SCENE>2</SCENE><TAKE> \r\n</TAKE><TAKE>3</TAKE>"
                   "<FILE_SET><FAMILY_UID>A</FAMILY_UID></FILE_SET><FILE_SET><FAMILY_UID>B"
                   "</FAMILY_UID><FILE_SET_INDEX>C</FILE_SET_INDEX></FILE_SET></BWFXML>",
                   [] {
                       // Scene and take stay empty: <SCENE/> and the TAKE of white space came
                       // first, so the 2 and the 3 after them are ignored.
                       IxmlFields fields;
                       fields.familyUid = "A";
                       // The rule holds for each field, not for each FILE_SET: the first set
                       // decides the family, A, but has no index, so the second set's C is taken.
                       fields.fileSetIndex = "C";
                       return fields;
                   }()},
        FieldsCase{"OnlyAtTheirPlace",
                   "<BWFXML><HISTORY><SCENE>9</SCENE></HISTORY><FAMILY_UID>F</FAMILY_UID>"
                   "<FILE_SET><X><FAMILY_UID>G</FAMILY_UID></X></FILE_SET></BWFXML>",
                   {}},
        FieldsCase{"AnotherRoot", "<XML><SCENE>1</SCENE></XML>", {}},
        FieldsCase{"AnElementInAField",
                   "<BWFXML><SCENE>1<B>2</B></SCENE><TAKE>3<!-- x -->4</TAKE></BWFXML>",
                   sceneAndTake("", "34")},
        FieldsCase{"TwoHundredFiftySixBytesAndMore",
                   "<BWFXML><SCENE> " + support::text(256) + " </SCENE><TAKE>" +
                       support::text(257) + "</TAKE></BWFXML>",
                   sceneAndTake(support::text(256), "")},
        // Padding after the root, as Zoom writes nearly 4 KB of it, is no fault.
        FieldsCase{"NulBytesAfterTheRoot",
                   "<BWFXML><SCENE>1</SCENE></BWFXML>\r\n" + std::string(3900, '\0'),
                   sceneAndTake("1", "")},
        // A document that cannot be walked whole gives the fields before the fault.
        FieldsCase{"AnElementNotClosed", "<BWFXML><SCENE>12</SCENE><TAKE>3",
                   sceneAndTake("12", "", "the element TAKE is not closed")},
        FieldsCase{"ASecondRoot",
                   "<BWFXML><SCENE>1</SCENE></BWFXML><BWFXML><TAKE>2</TAKE></BWFXML>",
                   sceneAndTake("1", "", "a second root element at byte 33")},
        FieldsCase{"AnEndTagOfAnotherElement",
                   "<BWFXML><SCENE>1</SCENE><TAKE>2</SCENE><TAKE>3</TAKE></BWFXML>",
                   sceneAndTake("1", "", "an end tag closes no open element at byte 31")},
        FieldsCase{"AnEndTagWithoutAName", "<BWFXML><SCENE>1</SCENE></ ></BWFXML>",
                   sceneAndTake("1", "", "an end tag names no element at byte 24")},
        FieldsCase{"ATrackListNotClosed",
                   "<BWFXML><TRACK_LIST><TRACK><NAME>a</NAME></TRACK><TRACK><NAME>b",
                   [] {
                       // Only the track whose TRACK element closed is kept. The second is still
                       // open at the end of the document, and the problem names the innermost open
                       // element, NAME.
                       IxmlFields fields;
                       fields.tracks = {{"", "", "a", ""}};
                       fields.problem = "the element NAME is not closed";
                       return fields;
                   }()},
        FieldsCase{"BinaryBytesAroundAndInside",
                   "\0\xFF<BWFXML>\x80<SCENE>5</SCENE>\0<TAKE>\x01</TAKE></BWFXML>\xFE"s,
                   sceneAndTake("5", "\x01")},
        FieldsCase{"Empty", "", sceneAndTake("", "", "no element")}),
    support::caseName<FieldsCase>);

// The 24 bytes up to </SCENE> leave only BWFXML open, at depth 1. Then 63 <A> tags of 3 bytes
// reach depth 64, and the next one, at byte 24 + 63 * 3 = 213, would be the 65th level. The scene
// read before that point is kept.
TEST(ReadIxmlFields, NestingDeeperThanAnyIxmlStopsTheWalk) {
    std::string deep = "<BWFXML><SCENE>1</SCENE>";
    for (int i = 0; i < 100; ++i) deep += "<A>";
    EXPECT_EQ(wave::readIxmlFields(deep),
              sceneAndTake("1", "", "elements nested more than 64 deep at byte 213"));
}

// A take shows its scene and take, so they must print; the file set's fields may be longer.
TEST(IxmlTakeOf, KeepsWhatPrints) {
    // A value that breaks its limit is left out whole, not cut: 32 bytes of scene stay, 33 bytes
    // of take give an empty take, and the family may fill all 256 bytes.
    IxmlFields fields;
    fields.scene = support::text(32);
    fields.take = support::text(33);
    fields.familyUid = support::text(256);
    fields.fileSetIndex = "A";
    EXPECT_EQ(wave::ixmlTakeOf(fields), (IxmlTake{support::text(32), "", support::text(256), "A"}));
    // A tab, a letter outside ASCII, an escape character and a delete character each empty their
    // own field, so the file set's fields must be printable as well, though they may be longer.
    fields.scene = "1\t2";
    fields.take = "Sc\xC3\xA8ne";
    fields.familyUid = "a\x1B[2Jb";
    fields.fileSetIndex = "\x7F";
    EXPECT_EQ(wave::ixmlTakeOf(fields), IxmlTake{});
}

// A take knows each channel's track by its INTERLEAVE_INDEX, else by its place in the list.
TEST(IxmlTakeOf, GivesEachChannelItsTrack) {
    // Lav claims channel 2 by its index. Boom has no index and is second in the list, so it falls
    // on channel 2 as well, where Lav already stands. Far names channel 7, past the three listed
    // tracks. Neither gets a place.
    IxmlFields fields;
    fields.tracks = {{"3", "2", "Lav", ""}, {"1", "", "Boom", ""}, {"9", "7", "Far", ""}};
    // One entry for each listed track, in channel order, holding the track's channel index and
    // name; a channel that no track claims keeps an empty entry.
    const std::vector<wave::TrackIdentity> expected = {{}, {"3", "Lav"}, {}};
    EXPECT_EQ(wave::ixmlTakeOf(fields).tracks, expected);
    // Without indexes the order of the list decides, and a track with no name still gives its
    // channel index.
    fields.tracks = {{"5", "", "Plant", ""}, {"6", "", "", ""}};
    EXPECT_EQ(wave::ixmlTakeOf(fields).tracks,
              (std::vector<wave::TrackIdentity>{{"5", "Plant"}, {"6", ""}}));
}

// The chunk lies between other bytes that hold fields too: none of them may be read.
TEST(ReadIxml, ReadsNothingOutsideTheChunk) {
    // Reading too early would give scene 9 in place of 12A, and reading too far would meet a
    // second root element and set the problem.
    const std::string around = "<BWFXML><SCENE>9</SCENE><TAKE>9</TAKE></BWFXML>";
    const Bytes bytes = asBytes(around + recorderDocument + around);
    support::MemorySource source(bytes);
    EXPECT_EQ(wave::readIxml(source, around.size(), recorderDocument.size()), recorderFields());
}

// A chunk of size bytes, as large as a hostile file may claim, whose bytes are made as they are
// read: "<BWFXML><SCENE>", then 'x' to the end. Notes every read.
class HugeSceneSource : public wave::ByteSource {
public:
    // The chunk does not start at 0, so that a read before it is possible and would show in
    // lowest.
    static constexpr std::uint64_t chunkOffset = 100;
    explicit HugeSceneSource(std::uint64_t chunkSize) : size_(chunkOffset + chunkSize) {}

    std::uint64_t size() const override { return size_; }

    // Counts every byte asked for, so reading the same bytes twice counts twice against the limit.
    std::uint64_t bytesRead = 0;
    // Starts at the largest value so that the first read replaces it.
    std::uint64_t lowest = UINT64_MAX;

protected:
    // Each byte is worked out from its offset alone, so reads of any size and in any order see the
    // same content and no memory is held for it.
    void fill(std::uint64_t offset, std::span<std::uint8_t> into) override {
        bytesRead += into.size();
        lowest = std::min(lowest, offset);
        const std::string head = "<BWFXML><SCENE>";
        for (std::size_t i = 0; i < into.size(); ++i) {
            const std::uint64_t at = offset + i;
            // The lower bound is tested first because the subtraction is unsigned and would wrap
            // below chunkOffset. Offset 107 gives head[7], the '>' of the root tag; offset 115 is
            // past the 15 bytes of head and gives 'x'.
            into[i] = at >= chunkOffset && at - chunkOffset < head.size()
                          ? static_cast<std::uint8_t>(head[at - chunkOffset])
                          : static_cast<std::uint8_t>('x');
        }
    }

private:
    std::uint64_t size_;
};

TEST(ReadIxml, AHundredMegabyteSceneIsNotReadWhole) {
    // SCENE never closes, so its text is not kept, and the reader must report the open element
    // from the part it has read.
    const std::uint64_t chunkSize = std::uint64_t{100} << 20;
    HugeSceneSource source(chunkSize);
    const IxmlFields read = wave::readIxml(source, HugeSceneSource::chunkOffset, chunkSize);
    EXPECT_EQ(read.scene, "");
    EXPECT_EQ(read.problem, "the element SCENE is not closed");
    EXPECT_LE(source.bytesRead, wave::ixmlScanLimit);
    EXPECT_GE(source.lowest, HugeSceneSource::chunkOffset);
}

// A field past the first ixmlScanLimit bytes is not read; one that ends there is.
TEST(ReadIxml, OnlyTheStartOfTheChunkIsRead) {
    const std::string head = "<BWFXML>";
    const std::string tail = "<SCENE>12</SCENE>";
    const auto limit = static_cast<std::size_t>(wave::ixmlScanLimit);
    // With the first padding the '>' of </SCENE> is the last byte within the limit; with one space
    // more it is the first byte outside, and the scene is lost.
    for (const std::size_t padding :
         {limit - head.size() - tail.size(), limit - head.size() - tail.size() + 1}) {
        SCOPED_TRACE(padding);
        const Bytes body = asBytes(head + std::string(padding, ' ') + tail + "</BWFXML>");
        support::MemorySource source(body);
        const IxmlFields read = wave::readIxml(source, 0, body.size());
        EXPECT_EQ(read.scene, head.size() + padding + tail.size() <= limit ? "12" : "");
        // In both runs </BWFXML> lies past the limit, so the root is never seen to close and a
        // problem is set even where the scene was read.
        EXPECT_FALSE(read.problem.empty());
    }
}

// The chunk walker reads the fields of the first iXML chunk, before or after the samples.
TEST(ReadIxml, TheWalkerReadsTheFirstIxmlChunkWhereverItLies) {
    // The two bodies differ in scene and take, and only the first is given a family and an index,
    // so the result shows which chunk was read and that the two were not merged.
    const Bytes first = support::ixmlBody("7", "2", "F1", "1");
    const Bytes second = support::ixmlBody("8", "1");
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "before the samples" : "after the samples");
        support::WavBuilder builder;
        builder.fmt({});
        if (before)
            builder.chunk("iXML", first);
        // Chunks land in the file in the order of these calls, so the two conditions around this
        // one choose the side of the samples on which the first iXML chunk lies.
        builder.data(support::samples(400));
        if (!before)
            builder.chunk("iXML", first);
        // The second iXML chunk closes the file in both runs; a reader that let the last one win
        // would give scene 8.
        const Bytes file = builder.chunk("iXML", second).bytes();
        support::MemorySource source(file);
        EXPECT_EQ(wave::readLayout(source).recorder.ixmlTake,
                  (IxmlTake{"7", "2", "F1", "1", {{"1", "Boom"}}}));
    }
}

}  // namespace
