// Studying one trip on the map page, in headless Chromium as a person uses
// it: the page opens on the data (not the world) with a scale bar; a trip's
// row chosen highlights it, fades the others, fits it alone and shows its
// marks; the pointer near its line tells the nearest point's time, speed and
// altitude; the table folds away. And neighbouring trips keep apart colours.
#include "figures/map_page.h"
#include "client/figures/map_page_files.h"
#include "support/in_utc.h"
#include "support/headless_browser.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

using namespace trk7700;
using namespace trk7700::testing;

namespace {

constexpr int64_t kEight = 1795161600;  // 2026-11-20T08:00:00Z

// Three trips in three towns, two hours apart: the first with 60 runs of
// marks (too many to show at once), the second with one mark and a point
// without speed and altitude, the third ending at (0, 0), where a receiver
// without a fix puts its records.
std::vector<client::TrackRecord> threeTownsApart()
{
    std::vector<client::TrackRecord> records;
    const double towns[3][2] = {{48.10, 11.50}, {48.70, 12.60}, {49.30, 10.90}};
    for (int trip = 0; trip < 3; ++trip)
        for (int i = 0; i < (trip == 0 ? 60 : 20); ++i)
            records.push_back({kEight + trip * 2 * 3600 + 60 * i, towns[trip][0] + 0.002 * i,
                               towns[trip][1] + 0.001 * i, 30.0, 400.0 + i,
                               trip == 0 ? "-" + std::to_string(i + 10) : "---"});
    records[60 + 9].mark = "-99";
    records[60 + 6].speedKnots.reset();
    records[60 + 6].altitudeMetres.reset();
    records.push_back({records.back().utcSeconds + 60, 0.0, 0.0, 30.0, 400.0, "---"});
    return records;
}

// Runs after the page's own script: reports what a person sees, step by
// step, as key=value lines in <pre id="test-result">.
const char *const kStudyScript = R"(
const result = document.createElement('pre');
result.id = 'test-result';
document.body.appendChild(result);
function report(key, value) { result.textContent += key + '=' + value + '\n'; }
function state(step) {
  const view = map.getBounds();
  report(step + '.zoom', map.getZoom() >= 6 ? 'on the data' : 'far out at ' + map.getZoom());
  report(step + '.chosen', Array.from(document.querySelectorAll('#statistics tr.chosen'))
    .map(function (row) { return row.cells[0].textContent; }).join(','));
  report(step + '.opacity', trips.map(function (t) { return t.layer.options.opacity; }).join(','));
  report(step + '.seen', trips.filter(function (t) { return view.intersects(t.bounds); })
    .map(function (t) { return t.number; }).join(','));
  report(step + '.whole', trips.filter(function (t) { return view.contains(t.bounds); })
    .map(function (t) { return t.number; }).join(','));
  report(step + '.marks', document.querySelectorAll('.trk-mark').length);
}
// A pointer moved to a place on the map, as the mouse moves it.
function hover(latlng) {
  const p = map.latLngToContainerPoint(latlng), box = map.getContainer().getBoundingClientRect();
  const x = box.left + p.x, y = box.top + p.y;
  document.elementFromPoint(x, y).dispatchEvent(new MouseEvent('mousemove', { clientX: x, clientY: y, bubbles: true }));
  const details = document.getElementById('details');
  return details.style.display === 'none' ? '(none)' : details.textContent;
}
function tableShown() {
  return document.getElementById('statistics').offsetHeight > 0 ? 'shown' : 'folded';
}
setTimeout(function () {
  state('opened');
  report('scale', document.querySelector('.leaflet-control-scale-line').textContent);
  document.querySelector('#statistics a[href="#trip=2"]').click();
  setTimeout(function () {
    state('trip2');
    report('hover.point5', hover(L.latLng(48.708, 12.604)));
    report('hover.point7', hover(L.latLng(48.712, 12.606)));
    report('hover.away', hover(map.containerPointToLatLng([100, 200])));
    const fold = document.getElementById('fold');
    fold.click();
    report('fold.once', tableShown() + ', ' + fold.textContent);
    fold.click();
    report('fold.twice', tableShown() + ', ' + fold.textContent);
    document.querySelector('#statistics tr.total a').click();
    setTimeout(function () { state('total'); report('done', 'yes'); }, 200);
  }, 200);
}, 200);
)";

// The page of the records with the study script run in it: its report.
std::map<std::string, std::string> studied(const std::vector<client::TrackRecord> &records, const TempDir &dir)
{
    const auto page = dir / "Wayfolk.html";
    if (!writePage(records, {1800, false}, page)) return {};
    std::string html = readFile(page);
    html.insert(html.rfind("</body>"), std::string("<script>") + kStudyScript + "</script>\n");
    writeFile(page, html);
    const std::string dom = renderedDom(page);
    const size_t start = dom.find("<pre id=\"test-result\">"), end = dom.find("</pre>", start);
    std::map<std::string, std::string> report;
    if (start == std::string::npos || end == std::string::npos) return report;
    std::istringstream lines(dom.substr(start + 22, end - start - 22));
    for (std::string line; std::getline(lines, line);)
        if (const size_t equals = line.find('='); equals != std::string::npos)
            report[line.substr(0, equals)] = line.substr(equals + 1);
    return report;
}

TEST(MapPageStudy, ChoosingATripHighlightsFitsAndDetailsItsPoints)
{
    if (!chromiumInstalled()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
    if (client::leafletFolder().empty()) GTEST_SKIP() << "Leaflet is not installed";
    const TempDir dir;
    auto report = studied(threeTownsApart(), dir);
    ASSERT_EQ(report["done"], "yes") << "the page or the study script did not finish";

    const struct {
        const char *key, *expected;
    } steps[] = {
        // Opened on the three towns, not on (0, 0) or the world; every trip
        // alike; too many marks to show them all.
        {"opened.zoom", "on the data"},
        {"opened.chosen", ""},
        {"opened.opacity", "0.9,0.9,0.9"},
        {"opened.whole", "1,2,3"},
        {"opened.marks", "0"},
        // Trip 2 chosen: its row marked, the others faded, the view on it alone, its one mark.
        {"trip2.chosen", "2"},
        {"trip2.opacity", "0.2,1,0.2"},
        {"trip2.seen", "2"},
        {"trip2.whole", "2"},
        {"trip2.marks", "1"},
        // The nearest point under the pointer, with what it lacks said as such.
        {"hover.point5", "Trip 2, point 5: 2026-11-20 10:04:00 UTC, 55.6 km/h, 404 m"},
        {"hover.point7", "Trip 2, point 7: 2026-11-20 10:06:00 UTC, no speed, no altitude"},
        {"hover.away", "(none)"},
        {"fold.once", "folded, Show table"},
        {"fold.twice", "shown, Hide table"},
        // Back to the whole track by the total's row.
        {"total.chosen", ""},
        {"total.opacity", "0.9,0.9,0.9"},
        {"total.whole", "1,2,3"},
    };
    for (const auto &step : steps) EXPECT_EQ(report[step.key], step.expected) << step.key;
    EXPECT_TRUE(std::regex_match(report["scale"], std::regex("[0-9]+ k?m"))) << report["scale"];
}

// The colours of a page's trips, in order.
std::vector<std::array<int, 3>> tripColours(const std::string &html)
{
    std::vector<std::array<int, 3>> colours;
    const std::regex colour("colour: '#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})'");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), colour); it != std::sregex_iterator(); ++it)
        colours.push_back(
            {std::stoi((*it)[1], nullptr, 16), std::stoi((*it)[2], nullptr, 16), std::stoi((*it)[3], nullptr, 16)});
    return colours;
}

TEST(MapPageStudy, NeighbouringTripsKeepApartColours)
{
    if (client::leafletFolder().empty()) GTEST_SKIP() << "Leaflet is not installed";
    // 40 trips of two records, an hour apart.
    std::vector<client::TrackRecord> records;
    for (int i = 0; i < 80; ++i)
        records.push_back({kEight + 3600 * (i / 2) * 2 + 60 * (i % 2), 48.1 + 0.01 * i, 11.5, 30.0, {}, "---"});
    const TempDir dir;
    ASSERT_TRUE(writePage(records, {1800, false}, dir / "Wayfolk.html"));
    const auto colours = tripColours(readFile(dir / "Wayfolk.html"));
    ASSERT_EQ(colours.size(), 40u);
    // Each trip against the eight after it: far enough apart to tell on a map.
    for (size_t n = 0; n < colours.size(); ++n)
        for (size_t k = 1; k <= 8 && n + k < colours.size(); ++k) {
            double squared = 0;
            for (int c = 0; c < 3; ++c) squared += std::pow(colours[n][c] - colours[n + k][c], 2);
            EXPECT_GE(std::sqrt(squared), 40.0) << "trips " << n + 1 << " and " << n + k + 1;
        }
}

}  // namespace
