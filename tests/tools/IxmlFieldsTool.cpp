// Prints the iXML fields that the reader finds in the first iXML chunk of each WAV file named on
// the command line, for a script that compares them with an XML parser's: one line a field,
// "FILE<TAB>FIELD<TAB>VALUE" (tracks as "track.N.FIELD"), fields without a value left out, and
// "FILE<TAB>problem<TAB>..." where the document could not be walked whole. A file that cannot be
// read as a WAV file, or has no iXML chunk, gives the line "FILE<TAB>none<TAB>".
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/ReadInMemory.h"
#include "wave/Ixml.h"
#include "wave/WaveReader.h"

namespace {

void print(const std::string& file, const wave::IxmlFields& fields) {
    const std::pair<const char*, const std::string*> named[] = {
        {"TAPE", &fields.tape},
        {"SCENE", &fields.scene},
        {"TAKE", &fields.take},
        {"NOTE", &fields.note},
        {"CIRCLED", &fields.circled},
        {"FILE_UID", &fields.fileUid},
        {"FILE_SET/FAMILY_UID", &fields.familyUid},
        {"FILE_SET/FILE_SET_INDEX", &fields.fileSetIndex},
        {"FILE_SET/TOTAL_FILES", &fields.totalFiles},
        {"SPEED/TIMECODE_RATE", &fields.timecodeRate},
        {"SPEED/TIMECODE_FLAG", &fields.timecodeFlag},
        {"SPEED/TIMESTAMP_SAMPLE_RATE", &fields.timestampSampleRate},
        {"HISTORY/PARENT_UID", &fields.parentUid},
        {"HISTORY/PARENT_FILENAME", &fields.parentFilename},
        {"TRACK_LIST/TRACK_COUNT", &fields.trackCount}};
    for (const auto& [name, value] : named) {
        if (!value->empty())
            std::cout << file << '\t' << name << '\t' << *value << '\n';
    }
    for (std::size_t i = 0; i < fields.tracks.size(); ++i) {
        const wave::IxmlTrack& track = fields.tracks[i];
        const std::pair<const char*, const std::string*> trackFields[] = {
            {"CHANNEL_INDEX", &track.channelIndex},
            {"INTERLEAVE_INDEX", &track.interleaveIndex},
            {"NAME", &track.name},
            {"FUNCTION", &track.function}};
        std::cout << file << "\ttrack." << i + 1 << "\t\n";
        for (const auto& [name, value] : trackFields) {
            if (!value->empty())
                std::cout << file << "\ttrack." << i + 1 << '.' << name << '\t' << *value << '\n';
        }
    }
    if (!fields.problem.empty())
        std::cout << file << "\tproblem\t" << fields.problem << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string file = argv[i];
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        support::MemorySource source(bytes);
        try {
            const wave::FileLayout layout = wave::readLayout(source);
            if (const auto body = support::firstBody(layout, wave::fourCC("iXML"))) {
                print(file, wave::readIxml(source, body->offset, body->length));
                continue;
            }
        } catch (const std::exception&) {
        }
        std::cout << file << "\tnone\t\n";
    }
    return 0;
}
