// The figures of the kept reference cases: each case's track text gives the
// figures kept beside it in figures.json, the first line as recorded, the
// second with dates 1024 weeks early corrected. The figure stories
// (figures-*) say at the head of their image.hex what the figures must show.
#include "figures/track_statistics.h"
#include "support/result_printing.h"
#include "support/temp_dir.h"
#include "system/calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace trk7700;

namespace {

const fs::path kReferenceFolder = fs::path(TRK_SOURCE_DIR) / "tests" / "reference";

// The day the corrected figures take for today, fixed so the kept file stays true.
const int64_t kToday = client::daysFromCivil(2026, 12, 13);

bool regenerating()
{
    const char *value = std::getenv("TRK_REGENERATE_REFERENCE");
    return value != nullptr && std::string(value) == "1";
}

std::string figuresOf(const fs::path &trackText, int64_t rolloverToday)
{
    client::TrackSplitting splitting;
    splitting.rolloverToday = rolloverToday;
    client::TrackStatistics statistics;
    std::string error;
    EXPECT_TRUE(client::readoutStatistics(trackText.string(), splitting, statistics, error)) << error;
    return client::statisticsJson(statistics) + "\n";
}

TEST(ReferenceFigures, EveryCaseGivesItsKeptFigures)
{
    for (const auto &entry : fs::directory_iterator(kReferenceFolder)) {
        const fs::path trackText = entry.path() / "Wayfolk.txt";
        if (!entry.is_directory() || !fs::exists(trackText)) continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string figures = figuresOf(trackText, -1) + figuresOf(trackText, kToday);
        const fs::path kept = entry.path() / "figures.json";
        if (regenerating()) {
            trk7700::testing::writeFile(kept, figures);
            continue;
        }
        ASSERT_TRUE(fs::exists(kept)) << "run with TRK_REGENERATE_REFERENCE=1";
        EXPECT_EQ(figures, trk7700::testing::readFile(kept));
    }
    if (regenerating()) GTEST_SKIP() << "wrote figures.json anew; read them against the stories before committing";
}

}  // namespace
