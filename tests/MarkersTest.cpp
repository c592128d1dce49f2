// Cue chunks and adtl lists: parsing, linking labels to points, and encoding.
#include <gtest/gtest.h>

#include "support/WavBuilder.h"
#include "wave/Markers.h"

namespace {

using support::Bytes;
using support::Cue;
using wave::CuePoint;
using wave::CueText;
using wave::fourCC;
using wave::Markers;

std::string withNul(const std::string& text) {
    return text + '\0';
}

// Parses a cue body and an adtl body, failing the test when either is rejected.
Markers parsed(const Bytes& cue, const Bytes& adtl) {
    auto entries = wave::parseCueChunk(cue);
    auto texts = wave::parseAdtlList(adtl);
    EXPECT_TRUE(entries.has_value()) << "cue chunk rejected";
    EXPECT_TRUE(texts.has_value()) << "adtl list rejected";
    if (!entries || !texts)
        return {};
    return wave::linkMarkers(std::move(*entries), std::move(*texts));
}

TEST(Markers, ParsesEveryFieldAndLinksTextsById) {
    const Bytes cue =
        support::cueBody({{.id = 7, .position = 100, .sampleOffset = 101},
                          {.id = 3, .position = 5, .blockStart = 64, .chunk = "slnt"}});
    const Bytes ltxt = support::cueRegion(7, 48000, "take");
    const Bytes adtl = support::adtlBody({support::cueLabel("labl", 3, "odd"),
                                          support::chunkBytes("file", Bytes(6, 1)),
                                          support::cueLabel("note", 7, "even"), ltxt});
    const Markers markers = parsed(cue, adtl);
    ASSERT_EQ(markers.points.size(), 2u);
    EXPECT_EQ(markers.points[0], (CuePoint{100, fourCC("data"), 0, 0, 101}));
    EXPECT_EQ(markers.points[1], (CuePoint{5, fourCC("slnt"), 0, 64, 0}));
    // The "file" sub-chunk is skipped; the rest keep their order and find their points.
    ASSERT_EQ(markers.texts.size(), 3u);
    EXPECT_EQ(markers.texts[0], (CueText{fourCC("labl"), 1, withNul("odd")}));
    EXPECT_EQ(markers.texts[1], (CueText{fourCC("note"), 0, withNul("even")}));
    EXPECT_EQ(markers.texts[2].kind, fourCC("ltxt"));
    EXPECT_EQ(markers.texts[2].point, 0u);
    EXPECT_EQ(markers.texts[2].body, std::string(ltxt.begin() + 12, ltxt.end() - 1));
}

TEST(Markers, DuplicateIdsLabelTheFirstPointAndOrphansAreDropped) {
    const Bytes cue = support::cueBody(
        {{.id = 1, .position = 10}, {.id = 2, .position = 20}, {.id = 1, .position = 30}});
    const Bytes adtl = support::adtlBody(
        {support::cueLabel("labl", 9, "nobody"), support::cueLabel("labl", 1, "first")});
    const Markers markers = parsed(cue, adtl);
    EXPECT_EQ(markers.points.size(), 3u);
    ASSERT_EQ(markers.texts.size(), 1u);
    EXPECT_EQ(markers.texts[0].point, 0u);
}

TEST(Markers, TextsWithoutACueChunkAreDropped) {
    auto texts = wave::parseAdtlList(support::adtlBody({support::cueLabel("labl", 1, "a")}));
    ASSERT_TRUE(texts.has_value());
    EXPECT_TRUE(wave::linkMarkers({}, std::move(*texts)).empty());
}

struct MalformedCase {
    const char* name;
    Bytes body;
};

Bytes withoutLastByte(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

class MalformedCue : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedCue, IsRejected) {
    EXPECT_FALSE(wave::parseCueChunk(GetParam().body).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, MalformedCue,
    testing::Values(MalformedCase{"NoCount", Bytes{1, 0, 0}},
                    MalformedCase{"CountPastTheTable", support::cueBody({{.id = 1}}, 2)},
                    MalformedCase{"TruncatedPoint", withoutLastByte(support::cueBody({{}, {}}))},
                    MalformedCase{"HugeCount", support::cueBody({}, 0xFFFFFFFF)}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

class MalformedAdtl : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedAdtl, IsRejected) {
    EXPECT_FALSE(wave::parseAdtlList(GetParam().body).has_value());
}

Bytes idOnly(std::uint32_t id) {
    Bytes out;
    support::putU32(out, id);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, MalformedAdtl,
    testing::Values(
        MalformedCase{"NotAdtl", support::concat({Bytes{'I', 'N', 'F', 'O'},
                                                  support::cueLabel("labl", 1, "a")})},
        MalformedCase{"Empty", Bytes{}},
        MalformedCase{"SubChunkPastTheList",
                      support::adtlBody({support::chunkBytes("labl", idOnly(1), 40)})},
        MalformedCase{"LabelWithoutId", support::adtlBody({support::chunkBytes("labl", {1, 2})})},
        MalformedCase{"NoteWithoutId", support::adtlBody({support::chunkBytes("note", {})})},
        MalformedCase{"ShortLtxt", support::adtlBody({support::chunkBytes("ltxt", Bytes(19, 0))})},
        MalformedCase{"HalfAHeaderAtTheEnd",
                      support::concat({support::adtlBody({support::cueLabel("labl", 1, "a")}),
                                       Bytes{'l', 'a', 'b'}})}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Markers, LastSubChunkMayLackItsPad) {
    // The label's sub-chunk is 7 bytes, so a pad byte ends the list.
    auto texts = wave::parseAdtlList(
        withoutLastByte(support::adtlBody({support::cueLabel("labl", 1, "ab")})));
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->at(0).text.body, withNul("ab"));
}

// A table as join leaves it: texts in any order, several per point, odd and even lengths.
Markers sampleTable() {
    Markers markers;
    markers.points = {{0, fourCC("data"), 0, 0, 0},
                      {4800, fourCC("data"), 0, 0, 4800},
                      {9600, fourCC("slnt"), 12, 4, 96}};
    markers.texts = {{fourCC("labl"), 2, withNul("Scene 4 take 2")},
                     {fourCC("note"), 0, withNul("odd")},
                     {fourCC("labl"), 0, withNul("head")}};
    return markers;
}

TEST(Markers, EncodesIdsInTableOrderAndPadsEachSubChunk) {
    const Markers markers = sampleTable();
    EXPECT_EQ(wave::encodeCueChunk(markers),
              support::cueBody({{.id = 1, .position = 0},
                                {.id = 2, .position = 4800, .sampleOffset = 4800},
                                {.id = 3,
                                 .position = 9600,
                                 .sampleOffset = 96,
                                 .blockStart = 4,
                                 .chunk = "slnt",
                                 .chunkStart = 12}}));
    EXPECT_EQ(wave::encodeAdtlList(markers),
              support::adtlBody({support::cueLabel("labl", 3, "Scene 4 take 2"),
                                 support::cueLabel("note", 1, "odd"),
                                 support::cueLabel("labl", 1, "head")}));
}

TEST(Markers, EncodedTablesParseBackToTheSameMarkers) {
    Markers markers = sampleTable();
    auto ltxt = wave::parseAdtlList(support::adtlBody({support::cueRegion(2, 480, "odd1")}));
    ASSERT_TRUE(ltxt.has_value());
    markers.texts.push_back(ltxt->at(0).text);
    markers.texts.back().point = 1;
    EXPECT_EQ(parsed(*wave::encodeCueChunk(markers), *wave::encodeAdtlList(markers)), markers);
}

TEST(Markers, NothingToWriteForAnEmptyTable) {
    EXPECT_FALSE(wave::encodeCueChunk({}).has_value());
    EXPECT_FALSE(wave::encodeAdtlList({}).has_value());
    // Points without texts give a cue chunk and no adtl list.
    Markers pointsOnly = sampleTable();
    pointsOnly.texts.clear();
    EXPECT_TRUE(wave::encodeCueChunk(pointsOnly).has_value());
    EXPECT_FALSE(wave::encodeAdtlList(pointsOnly).has_value());
}

TEST(Markers, MovingDropsPointsPast32BitsWithTheirTexts) {
    Markers from;
    from.points = {{0xFFFFFF00, fourCC("data"), 0, 8, 5},
                   {10, fourCC("data"), 0, 8, 0xFFFFFFF0},
                   {20, fourCC("data"), 0, 8, 20}};
    from.texts = {{fourCC("labl"), 0, "a"}, {fourCC("labl"), 2, "c"}, {fourCC("note"), 1, "b"}};
    Markers into = sampleTable();
    const std::size_t before = into.points.size();
    EXPECT_EQ(wave::appendMoved(into, from, 0x100), (wave::PointsLeftOut{0, 2, 0}))
        << "two past 32 bits, none for want of room";
    ASSERT_EQ(into.points.size(), before + 1);
    EXPECT_EQ(into.points.back(), (CuePoint{0x114, fourCC("data"), 0, 8, 0x114}));
    ASSERT_EQ(into.texts.size(), sampleTable().texts.size() + 1);
    EXPECT_EQ(into.texts.back(),
              (CueText{fourCC("labl"), static_cast<std::uint32_t>(before), "c"}));
}

// A running join stops carrying points where the cue chunk or the adtl list would pass the size
// that a recording's chunks are read up to, so that the saved table reads back whole.
TEST(Markers, MovingStopsWhereATableWouldPassTheReadLimit) {
    const CuePoint point{1, fourCC("data"), 0, 0, 1};
    Markers from;
    from.points = {point, point, point};
    from.texts = {{fourCC("labl"), 0, withNul("abcd")}, {fourCC("labl"), 1, withNul("")}};

    // Room for one more point in the cue chunk: 4 + 24 * 43690 bytes.
    Markers fullCue;
    fullCue.points.assign(43689, point);
    EXPECT_EQ(wave::appendMoved(fullCue, from, 10), (wave::PointsLeftOut{0, 0, 2}));
    ASSERT_EQ(fullCue.points.size(), 43690u);
    EXPECT_EQ(wave::encodeCueChunk(fullCue)->size(), 4u + 24u * 43690u);
    EXPECT_LE(wave::encodeCueChunk(fullCue)->size(), wave::maxMarkerChunkSize);
    EXPECT_EQ(fullCue.texts, (std::vector<CueText>{{fourCC("labl"), 43689, withNul("abcd")}}));

    // Room for the first point's label (18 bytes) in the adtl list: the second point's label
    // does not fit, so neither it nor the third point, which has none, is carried.
    Markers fullList;
    fullList.points = {point};
    fullList.texts = {{fourCC("note"), 0, std::string(wave::maxMarkerChunkSize - 18 - 16, 'x')}};
    EXPECT_EQ(wave::appendMoved(fullList, from, 10), (wave::PointsLeftOut{0, 0, 2}));
    ASSERT_EQ(fullList.points.size(), 2u);
    EXPECT_EQ(fullList.points[1], (CuePoint{11, fourCC("data"), 0, 0, 11}));
    ASSERT_EQ(fullList.texts.size(), 2u);
    EXPECT_EQ(wave::encodeAdtlList(fullList)->size(), wave::maxMarkerChunkSize);
}

// A point that lies past the end of its own recording's frames goes with its texts, whether it is
// being moved into a joined table or already stands in one; one at the very end stays.
TEST(Markers, PointsPastTheirOwnFramesAreDroppedWithTheirTexts) {
    Markers from;
    from.points = {{10, fourCC("data"), 0, 0, 10},
                   {11, fourCC("data"), 0, 0, 2},
                   {3, fourCC("data"), 0, 0, 11},
                   {0, fourCC("data"), 0, 0, 0}};
    from.texts = {{fourCC("labl"), 1, "b"},
                  {fourCC("labl"), 3, "d"},
                  {fourCC("note"), 0, "a"},
                  {fourCC("labl"), 2, "c"}};
    Markers expected;
    expected.points = {{10, fourCC("data"), 0, 0, 10}, {0, fourCC("data"), 0, 0, 0}};
    expected.texts = {{fourCC("labl"), 1, "d"}, {fourCC("note"), 0, "a"}};

    Markers kept = from;
    EXPECT_EQ(wave::dropPointsPast(kept, 10), 2u);
    EXPECT_EQ(kept, expected);

    Markers into;
    EXPECT_EQ(wave::appendMoved(into, from, 0, 10), (wave::PointsLeftOut{2, 0, 0}));
    EXPECT_EQ(into, expected);
}

// The places a join labels (--timecode, --mark) that a 32-bit cue position cannot name are left
// out of the table and counted, so that the run can say how many.
TEST(Markers, PlacesPast32BitsAreLeftOutAndCounted) {
    wave::PlaceLabels labels;
    labels.add(0, "a.wav");
    labels.add(0xFFFFFFFF, "b.wav");
    labels.add(0x100000000, "c.wav");
    labels.add(0x100000000, "d.wav");
    labels.add(std::uint64_t{1} << 40, "e.wav");
    const Markers markers = labels.markers();
    ASSERT_EQ(markers.points.size(), 2u);
    EXPECT_EQ(markers.points[1].position, 0xFFFFFFFFu);
    ASSERT_EQ(markers.texts.size(), 2u);
    EXPECT_EQ(markers.texts[1].body, withNul("b.wav"));
    EXPECT_EQ(labels.pastReach(), 2u) << "c and d share one place; e is the other";
}

}  // namespace
