// The few iXML fields read from a recorder's file: what is read from documents as recorders
// write them and from hostile ones, and that the reading stays inside the chunk and bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "support/ReadInMemory.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"
#include "wave/ByteSource.h"
#include "wave/Ixml.h"
#include "wave/WaveReader.h"

namespace {

using support::asBytes;
using support::Bytes;
using wave::IxmlTake;
using namespace std::string_literals;

struct IxmlCase {
    std::string name;
    std::string document;
    IxmlTake expected;
};

void PrintTo(const IxmlCase& c, std::ostream* os) {
    *os << c.name;
}

// The chunk lies between other bytes that hold fields too: none of them may be read.
IxmlTake readBetweenFields(const std::string& document) {
    const std::string around = "<SCENE>9</SCENE><TAKE>9</TAKE>";
    const Bytes bytes = asBytes(around + document + around);
    support::MemorySource source(bytes);
    return wave::readIxmlTake(source, around.size(), document.size());
}

class IxmlFields : public testing::TestWithParam<IxmlCase> {};

TEST_P(IxmlFields, AreReadWhereTheyAreReadable) {
    EXPECT_EQ(readBetweenFields(GetParam().document), GetParam().expected);
}

const std::string fileSet =
    "<FILE_SET><TOTAL_FILES>2</TOTAL_FILES><FAMILY_UID>USDV7F3A</FAMILY_UID>"
    "<FILE_SET_INDEX>A</FILE_SET_INDEX></FILE_SET>";

INSTANTIATE_TEST_SUITE_P(
    Documents, IxmlFields,
    testing::Values(
        IxmlCase{"AsARecorderWritesIt",
                 [] {
                     const Bytes body = support::ixmlBody("12A", "3", "SDV-7F3A-0001", "2");
                     return std::string(body.begin(), body.end());
                 }(),
                 {"12A", "3", "SDV-7F3A-0001", "2"}},
        IxmlCase{"TrimmedWithEntities",
                 "<SCENE>\r\n\t Tom &amp; Jerry&apos;s &lt;&gt;&quot; </SCENE><TAKE> 7 </TAKE>",
                 {"Tom & Jerry's <>\"", "7", "", ""}},
        IxmlCase{"AnEntityThatIsNotOneOfTheFive", "<SCENE>A&#66;</SCENE><TAKE>1&x</TAKE>", {}},
        IxmlCase{"NoClosingTags", "<BWFXML><SCENE>12<TAKE>3" + fileSet.substr(0, 60), {}},
        IxmlCase{"AClosingTagOfAnotherField", "<SCENE>12</TAKE><TAKE>3</TAKE>", {"", "3", "", ""}},
        IxmlCase{"ASpaceInTheTag", "<SCENE >12</SCENE><TAKE>3</TAKE >", {}},
        IxmlCase{"LowerCaseTags", "<scene>12</scene><take>3</take>", {}},
        IxmlCase{"EmptyOnesAreNone",
                 "<SCENE></SCENE><TAKE> \r\n</TAKE><FAMILY_UID/><FILE_SET_INDEX></FILE_SET_INDEX>",
                 {}},
        // The first of each decides, readable or not.
        IxmlCase{"RepeatedOnesAfterTheFirst",
                 fileSet + "<FAMILY_UID>other</FAMILY_UID><FILE_SET_INDEX>B</FILE_SET_INDEX>" +
                     "<SCENE>1</SCENE><SCENE>2</SCENE>",
                 {"1", "", "USDV7F3A", "A"}},
        IxmlCase{"AnUnreadableFirstIsNotReplaced",
                 "<TAKE>\x01</TAKE><TAKE>2</TAKE><SCENE><SCENE>3</SCENE>",
                 {}},
        IxmlCase{"BinaryBytesAroundTheFields",
                 "\0\xFF<\x01>\x80<SCENE>5</SCENE>\0<<TAKE>6</TAKE>\xFE"s,
                 {"5", "6", "", ""}},
        IxmlCase{"ControlAndNonAsciiCharactersInAValue",
                 "<SCENE>1\t2</SCENE><TAKE>Sc\xC3\xA8ne</TAKE><FAMILY_UID>a\x1B[2Jb</FAMILY_UID>",
                 {}},
        IxmlCase{"ThirtyTwoCharactersAndThirtyThree",
                 "<SCENE> " + support::text(32) + " </SCENE><TAKE>" + support::text(33) + "</TAKE>",
                 {support::text(32), "", "", ""}},
        // The file set's fields are not shown: they may be longer, up to the value limit.
        IxmlCase{"LongFileSetFields",
                 "<FAMILY_UID>" + support::text(256) + "</FAMILY_UID><FILE_SET_INDEX>" +
                     support::text(257) + "</FILE_SET_INDEX>",
                 {"", "", support::text(256), ""}},
        // A value cut by the end of the chunk is not read.
        IxmlCase{"CutByTheEndOfTheChunk", "<SCENE>12</SCENE><TAKE>3</TAKE", {"12", "", "", ""}}),
    support::caseName<IxmlCase>);

// A chunk of size bytes, as large as a hostile file may claim, whose bytes are made as they are
// read: "<BWFXML><SCENE>", then 'x' to the end. Notes every read.
class HugeSceneSource : public wave::ByteSource {
public:
    static constexpr std::uint64_t chunkOffset = 100;
    explicit HugeSceneSource(std::uint64_t chunkSize) : size_(chunkOffset + chunkSize) {}

    std::uint64_t size() const override { return size_; }

    std::uint64_t bytesRead = 0;
    std::uint64_t lowest = UINT64_MAX;
    std::uint64_t highest = 0;

protected:
    void fill(std::uint64_t offset, std::span<std::uint8_t> into) override {
        bytesRead += into.size();
        lowest = std::min(lowest, offset);
        highest = std::max<std::uint64_t>(highest, offset + into.size());
        const std::string head = "<BWFXML><SCENE>";
        for (std::size_t i = 0; i < into.size(); ++i) {
            const std::uint64_t at = offset + i;
            into[i] = at >= chunkOffset && at - chunkOffset < head.size()
                          ? static_cast<std::uint8_t>(head[at - chunkOffset])
                          : static_cast<std::uint8_t>('x');
        }
    }

private:
    std::uint64_t size_;
};

TEST(IxmlReading, AHundredMegabyteSceneIsNotReadWhole) {
    const std::uint64_t chunkSize = std::uint64_t{100} << 20;
    HugeSceneSource source(chunkSize);
    EXPECT_EQ(wave::readIxmlTake(source, HugeSceneSource::chunkOffset, chunkSize), IxmlTake{});
    EXPECT_LE(source.bytesRead, wave::ixmlScanLimit);
    EXPECT_GE(source.lowest, HugeSceneSource::chunkOffset);
}

// A field past the first ixmlScanLimit bytes is not looked for; one that ends there is read.
TEST(IxmlReading, OnlyTheStartOfTheChunkIsLookedAt) {
    const std::string tail = "<SCENE>12</SCENE>";
    for (const std::size_t padding :
         {static_cast<std::size_t>(wave::ixmlScanLimit) - tail.size(),
          static_cast<std::size_t>(wave::ixmlScanLimit) - tail.size() + 1}) {
        SCOPED_TRACE(padding);
        const Bytes body = asBytes(std::string(padding, ' ') + tail);
        support::MemorySource source(body);
        const IxmlTake read = wave::readIxmlTake(source, 0, body.size());
        EXPECT_EQ(read.scene, padding + tail.size() <= wave::ixmlScanLimit ? "12" : "");
    }
}

// The chunk walker reads the fields of the first iXML chunk, before or after the samples.
TEST(IxmlReading, TheWalkerReadsTheFirstIxmlChunkWhereverItLies) {
    const Bytes first = support::ixmlBody("7", "2", "F1", "1");
    const Bytes second = support::ixmlBody("8", "1");
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "before the samples" : "after the samples");
        support::WavBuilder builder;
        builder.fmt({});
        if (before)
            builder.chunk("iXML", first);
        builder.data(support::samples(400));
        if (!before)
            builder.chunk("iXML", first);
        const Bytes file = builder.chunk("iXML", second).bytes();
        support::MemorySource source(file);
        EXPECT_EQ(wave::readLayout(source).recorder.ixmlTake, (IxmlTake{"7", "2", "F1", "1"}));
    }
}

}  // namespace
