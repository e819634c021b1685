// The map page: self-contained, one drawn line per trip and a marker per run
// of marks in headless Chromium without network, the figures on it, a full
// log's page within 15 MB, and a failed write that keeps the earlier page;
// segments drawn apart, the profile, mark texts that could break the script,
// and a log of very many trips.
#include "sim/track_generator.h"
#include "figures/map_page.h"
#include "client/figures/map_page_files.h"
#include "form_figures_words.h"
#include "support/in_utc.h"
#include "support/command_line.h"
#include "support/crafted_track.h"
#include "support/headless_browser.h"
#include "support/result_printing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace trk7700;
using namespace trk7700::testing;

namespace {

TEST(MapPage, PolylineEncodingIsTheCommonOne)
{
    // The worked example of the encoding, and a repeated point left out.
    EXPECT_EQ(client::encodePolyline({{38.5, -120.2}, {40.7, -120.95}, {40.7, -120.95}, {43.252, -126.453}}),
              "_p~iF~ps|U_ulLnnqC_mqNvxq`@");
    EXPECT_EQ(client::encodePolyline({}), "");
    EXPECT_EQ(client::encodePolyline({{0, 0}}), "??");
}

// Three trips (gaps of more than an hour), two runs of marks, a trip of one point.
const std::vector<CraftedRecord> kThreeTrips = {
    {48.10, 11.50, 20, 8, 0, 0, 10},       {48.11, 11.51, 20, 8, 1, 0, 10, 5}, {48.12, 11.53, 20, 8, 2, 0, 10, 5},
    {48.13, 11.55, 20, 8, 3, 0, 10},       {48.20, 11.60, 20, 11, 0, 0, 20},   {48.21, 11.62, 20, 11, 5, 0, 20, 42},
    {48.22, 11.64, 20, 11, 10, 0, 20, 42}, {48.30, 11.70, 21, 9, 0, 0, 0},
};

TEST(MapPage, DrawsEveryTripAndMarkOffline)
{
    if (!chromiumInstalled()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
    TempDir dir;
    const std::string text = craftedTrackText(kThreeTrips, dir.path());
    ASSERT_FALSE(text.empty());
    const auto files = client::readoutFiles(dir.str(), "");
    std::string error;
    const std::string page = client::writeReadoutMapPage(files, {3600, false}, error);
    ASSERT_EQ(page, (dir / "Wayfolk.html").string()) << error;

    const std::string html = readFile(page);
    // Self-contained: nothing is loaded from elsewhere; tiles are asked for only when online.
    EXPECT_EQ(html.find("<script src"), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);
    EXPECT_NE(html.find(".leaflet-container"), std::string::npos);  // Leaflet's style, inlined
    EXPECT_NE(html.find("if (navigator.onLine)"), std::string::npos);
    EXPECT_NE(html.find("OpenStreetMap</a> contributors"), std::string::npos);
    // The figures: a row per trip and the total.
    EXPECT_EQ(occurrences(html, "<tr>"), 1u + 3u);
    EXPECT_EQ(occurrences(html, "<tr class=\"total\">"), 1u);

    const std::string dom = renderedDom(page);
    ASSERT_FALSE(dom.empty()) << "Chromium did not render the page";
    EXPECT_NE(dom.find("data-drawn=\"3\""), std::string::npos) << "the page's script did not finish";
    EXPECT_EQ(occurrences(dom, "class=\"trk-trip leaflet-interactive\""), 3u);
    EXPECT_EQ(occurrences(dom, "trk-mark leaflet-zoom-animated"), 2u);
    EXPECT_NE(dom.find("title=\"Mark 5, 2026-11-20 08:01:00 UTC\""), std::string::npos);
    EXPECT_NE(dom.find("title=\"Mark 42, 2026-11-20 11:05:00 UTC\""), std::string::npos);
    // Every drawn line has a path of its own, not an empty one.
    EXPECT_EQ(dom.find("d=\"M0 0\""), std::string::npos);
}

// The first SVG path Leaflet drew with the class.
std::string drawnPath(const std::string &dom, const std::string &className)
{
    const size_t at = dom.find("class=\"" + className);
    if (at == std::string::npos) return {};
    const size_t start = dom.rfind("<path", at), end = dom.find('>', at);
    return dom.substr(start, end - start);
}

TEST(MapPage, SegmentsApartTheProfileAndMarkTextsThatCouldBreakTheScript)
{
    if (!chromiumInstalled()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
    // One trip: a drive up a hill, three hours parked away, a drive on elsewhere.
    std::vector<client::TrackRecord> records;
    const int64_t eight = 1795161600;  // 2026-11-20T08:00:00Z
    for (int i = 0; i < 6; ++i) records.push_back({eight + 60 * i, 48.1 + 0.01 * i, 11.5, 30.0, 400.0 + 20 * i, "---"});
    for (int i = 0; i < 6; ++i)
        records.push_back({eight + 3 * 3600 + 60 * i, 48.5 + 0.01 * i, 12.5, 30.0, 500.0, "---"});
    // A mark text of an edited track text with what ends a string, a line or the script.
    records[2].mark = "a\\b\r'\"</script>&\xe2\x80\xa8";
    const TempDir dir;
    const auto page = dir / "Wayfolk.html";
    ASSERT_TRUE(writePage(records, {}, page)) << "Leaflet is not installed";
    const std::string html = readFile(page);
    EXPECT_EQ(occurrences(html, "</script>"), 2u);  // Leaflet's and the page's own
    EXPECT_NE(html.find("id=\"profile\""), std::string::npos);

    const std::string dom = renderedDom(page);
    ASSERT_FALSE(dom.empty()) << "Chromium did not render the page";
    EXPECT_NE(dom.find("data-drawn=\"1\""), std::string::npos) << "the page's script did not finish";
    EXPECT_EQ(occurrences(dom, "trk-mark leaflet-zoom-animated"), 1u);
    // The trip's two segments: two lines in one path, none across the three hours.
    const std::string path = drawnPath(dom, "trk-trip");
    ASSERT_FALSE(path.empty()) << dom.substr(0, 2000);
    EXPECT_EQ(occurrences(path, "M"), 2u) << path;
    // The profile of the trip: altitude and speed along its distance.
    const size_t profile = dom.find("id=\"profile\"");
    ASSERT_NE(profile, std::string::npos);
    EXPECT_NE(dom.find("<svg", profile), std::string::npos);
    EXPECT_NE(dom.find("altitude 400 to 500 m", profile), std::string::npos);
}

TEST(MapPage, VeryManyTripsMakeASmallPageDrawnQuickly)
{
    if (!chromiumInstalled()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
    // 20,000 trips of two records each, a minute apart.
    std::vector<client::TrackRecord> records;
    const int64_t eight = 1795161600;
    for (int i = 0; i < 40000; ++i)
        records.push_back({eight + 60 * (i / 2) * 2 + i % 2, 48.1 + 1e-4 * i, 11.5 + 1e-4 * (i % 100), 3.0, {}, "---"});
    const TempDir dir;
    const auto page = dir / "Wayfolk.html";
    ASSERT_TRUE(writePage(records, {30, false}, page)) << "Leaflet is not installed";
    const std::string html = readFile(page);
    // The longest trips and one row for the rest, and the total.
    EXPECT_EQ(occurrences(html, "<tr>"), 1u + client::kListedTrips + 1u);
    EXPECT_NE(html.find(std::to_string(20000 - client::kListedTrips) + " more"), std::string::npos);
    EXPECT_LE(html.size(), 2u * 1000 * 1000);
    const auto start = std::chrono::steady_clock::now();
    const std::string dom = renderedDom(page);
    ASSERT_FALSE(dom.empty()) << "Chromium did not render the page";
    EXPECT_NE(dom.find("data-drawn=\"20000\""), std::string::npos) << "the page's script did not finish";
    EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(MapPage, TheWindowsPageAndStatusLineAreTheCommandLines)
{
    if (client::leafletFolder().empty()) GTEST_SKIP() << "Leaflet is not installed";
    TempDir dir;
    const std::string text = craftedTrackText(kThreeTrips, dir.path());
    ASSERT_FALSE(text.empty());
    const auto converted = runCommand(dir.path(), {"convert", text, (dir / "cli").string(), "--map"});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    // The window's readout writes its page with the whole log as one trip, as convert without --trips.
    std::string error;
    std::filesystem::create_directory(dir / "window");
    const auto windowPage = dir / "window" / "Wayfolk.html";
    ASSERT_TRUE(client::writeMapPage(text, {}, client::leafletFolder(), windowPage.string(), error)) << error;
    EXPECT_TRUE(readFile(windowPage) == readFile(dir / "cli" / "Wayfolk.html"));
    // The status line's distance is the command line's total, rounded to 100 m.
    const auto json = runCommand(dir.path(), {"stats", text, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const size_t total = json.out.find("\"total\"");
    const size_t at = json.out.find("\"distance_m\": ", total);
    ASSERT_NE(at, std::string::npos) << json.out;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.1f km", std::stod(json.out.substr(at + 14)) / 1000.0);
    std::string german = shown;
    std::replace(german.begin(), german.end(), '.', ',');
    const auto files = client::readoutFiles(dir.str(), "");
    EXPECT_EQ(form::readoutSummaryWords(files, {}, error), "1 Fahrt, 8 Punkte, " + german) << error;
}

TEST(MapPage, AFailedWriteKeepsTheEarlierPage)
{
    TempDir dir;
    ASSERT_FALSE(craftedTrackText(kThreeTrips, dir.path()).empty());
    const auto files = client::readoutFiles(dir.str(), "");
    const std::string page = client::mapPagePath(files);
    writeFile(page, "the earlier page");
    std::string error;
    const auto noLeaflet = dir / "no-leaflet";
    std::filesystem::create_directory(noLeaflet);
    EXPECT_FALSE(client::writeMapPage(files.trackText, {}, noLeaflet.string(), page, error));
    EXPECT_NE(error.find("Leaflet"), std::string::npos) << error;
    EXPECT_FALSE(client::writeMapPage(files.trackText, {}, "", page, error));
    EXPECT_NE(error.find("libjs-leaflet"), std::string::npos) << error;
    EXPECT_FALSE(client::writeMapPage((dir / "missing.txt").string(), {}, client::leafletFolder(), page, error));
    EXPECT_EQ(readFile(page), "the earlier page");
    for (const auto &name : filesIn(dir.path())) EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
}

TEST(MapPage, AFullLogsPageStaysWithin15Megabytes)
{
    TempDir dir;
    const auto log = sim::generateLog(sim::LogShape::full, 11);
    writeFile(dir / "DB.sr", std::string(log.image.begin(), log.image.end()));
    {
        InDirectory in(dir.path());
        ASSERT_EQ(log::SortLogImage(), 1);
        ASSERT_EQ(log::exportTrackTextTo("Wayfolk.txt"), 1);
    }
    const auto files = client::readoutFiles(dir.str(), "");
    std::string error;
    const std::string page = client::writeReadoutMapPage(files, {1800, false}, error);
    ASSERT_FALSE(page.empty()) << error;
    EXPECT_LE(std::filesystem::file_size(page), 15u * 1000 * 1000);
    std::string summaryError;
    EXPECT_NE(form::readoutSummaryWords(files, {1800, false}, summaryError).find(" Punkte, "), std::string::npos)
        << summaryError;
}

}  // namespace
