// The one reader of the track text: line breaks of either kind, a last line
// without one, lines over the bound and shorter than the mark column, lines
// across the reader's blocks, and files it must not read.
#include "track/track_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace trk7700;
using namespace trk7700::testing;

namespace {

// One data line held as plain values, so EXPECT_EQ can compare whole vectors through the defaulted
// equality.
struct DataLine {
    size_t number;
    std::string mark;
    std::string sentence;
    bool tooLong;
    bool operator==(const DataLine &) const = default;
};

// Lets gtest print a mismatched line readably instead of as raw bytes.
std::ostream &operator<<(std::ostream &out, const DataLine &line)
{
    return out << "{" << line.number << ", \"" << line.mark << "\", \"" << line.sentence << "\", " << line.tooLong
               << "}";
}

// The same line object is refilled on each read, so mark and sentence are copied out as strings
// before the next call; readFailed staying false tells a clean end of file from a read error.
std::vector<DataLine> dataLinesOf(const std::string &path)
{
    client::TrackTextReader reader(path);
    EXPECT_TRUE(reader.isOpen());
    std::vector<DataLine> lines;
    for (client::TrackTextLine line; reader.nextDataLine(line);)
        lines.push_back({line.number, std::string(line.mark()), std::string(line.sentence()), line.tooLong});
    EXPECT_FALSE(reader.readFailed());
    return lines;
}

// The two header lines take numbers 1 and 2, so the first data line is number 3.
const std::string kHeader = "GGA header\r\nRMC header\r\n";

TEST(TrackTextReader, GivesEachDataLineWithItsNumberMarkAndSentence)
{
    const std::string longSentence(600, 'x');
    // Far more than one block of the reader: lines cross the blocks' edges.
    std::string manyLines = kHeader;
    std::vector<DataLine> manyExpected;
    for (size_t i = 0; i < 3000; ++i) {
        // Sentence lengths vary with i % 90, so line ends fall at shifting offsets and some lines
        // straddle the edge between two blocks.
        const std::string sentence = "$GPRMC," + std::to_string(i) + std::string(i % 90, 'y');
        manyLines += "-42," + sentence + "\r\n";
        manyExpected.push_back({i + 3, "-42", sentence, false});
    }
    // The bound counts the whole line, the four bytes of mark and comma included: "---," plus
    // kMaxTrackLineBytes - 4 bytes fills it exactly, and a longer line is cut to that length with
    // the rest dropped before the next line.
    const std::string atTheBound = std::string(client::kMaxTrackLineBytes - 4, 'z');
    const struct {
        const char *what;
        std::string text;
        std::vector<DataLine> expected;
    } cases[] = {
        {"CR LF",
         kHeader + "--5,$GPGGA,1\r\n---,$GPRMC,2\r\n",
         {{3, "--5", "$GPGGA,1", false}, {4, "---", "$GPRMC,2", false}}},
        {"LF, the last line without a break",
         "GGA header\nRMC header\n---,A\n-42,B",
         {{3, "---", "A", false}, {4, "-42", "B", false}}},
        {"a line over the bound is cut there, the next read whole",
         kHeader + "---," + longSentence + "\r\n---,C\r\n",
         {{3, "---", longSentence.substr(0, client::kMaxTrackLineBytes - 4), true}, {4, "---", "C", false}}},
        {"a line of exactly the bound is whole", kHeader + "---," + atTheBound + "\n", {{3, "---", atTheBound, false}}},
        {"lines shorter than the mark column, and empty ones",
         kHeader + "--\r\n---\r\n---,\r\n\r\n",
         {{3, "--", "", false}, {4, "---", "", false}, {5, "---", "", false}, {6, "", "", false}}},
        {"header lines alone", kHeader, {}},
        {"nothing at all", "", {}},
        {"thousands of lines", manyLines, manyExpected},
    };
    // Each case writes the same path anew, so every reader sees only that case's text.
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "Wayfolk.txt";
        writeFile(path, c.text);
        EXPECT_EQ(dataLinesOf(path.string()), c.expected);
    }
}

TEST(TrackTextReader, HeaderLinesComeFirstWhenAskedFor)
{
    TempDir dir;
    writeFile(dir / "Wayfolk.txt", kHeader + "---,$GPGGA,1\r\n");
    client::TrackTextReader reader((dir / "Wayfolk.txt").string());
    client::TrackTextLine line;
    // nextLine, unlike nextDataLine, also yields the header lines, with their line breaks taken
    // off the text.
    ASSERT_TRUE(reader.nextLine(line));
    EXPECT_TRUE(line.isHeader());
    EXPECT_EQ(line.text, "GGA header");
    ASSERT_TRUE(reader.nextLine(line));
    EXPECT_EQ(line.text, "RMC header");
    ASSERT_TRUE(reader.nextLine(line));
    EXPECT_FALSE(line.isHeader());
    EXPECT_EQ(line.number, 3u);
    // After the one data line the end of the file gives false.
    EXPECT_FALSE(reader.nextLine(line));
}

TEST(TrackTextReader, OpensNothingButARegularFile)
{
    TempDir dir;
    // A missing path and the directory itself both fail to open with a nonzero error, and nextLine
    // on the unopened reader gives false.
    for (const auto &path : {(dir / "missing.txt").string(), dir.str()}) {
        SCOPED_TRACE(path);
        client::TrackTextReader reader(path);
        EXPECT_FALSE(reader.isOpen());
        EXPECT_NE(reader.openError(), 0);
        client::TrackTextLine line;
        EXPECT_FALSE(reader.nextLine(line));
    }
    EXPECT_EQ(client::TrackTextReader((dir / "missing.txt").string()).openError(), ENOENT);
}

}  // namespace
