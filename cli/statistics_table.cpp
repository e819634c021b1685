/*
 * Lays out a track's statistics as aligned text. statisticsCells turns the figures into rows of
 * strings. statisticsTable then sizes each column to its widest cell, puts the first three columns
 * (trip name, start, end) to the left and the rest to the right, and places two spaces before
 * every cell.
 */
#include "statistics_table.h"

#include <algorithm>
#include <vector>

namespace trk7700::cli {
namespace {

// Rows are the header, one row per listed trip numbered from 1, a summed row when trips are left
// out, and Total when there is any trip. With 10 trips of which 6 are listed, the summed row is
// named "4 more".
std::vector<std::vector<std::string>> statisticsCells(const client::TrackStatistics &statistics)
{
    const std::string zone = client::localZoneName();
    std::vector<std::vector<std::string>> rows = {{"Trip", "Start (" + zone + ")", "End (" + zone + ")", "Points",
                                                   "Distance", "Duration", "Moving", "Top speed", "Marks", "Segments",
                                                   "Ascent", "Descent"}};
    auto row = [](const std::string &name, const client::TripStatistics &trip) {
        std::vector<std::string> cells = {name};
        const auto figures = client::tripFigureCells(trip);
        cells.insert(cells.end(), figures.begin(), figures.end());
        return cells;
    };
    // The longest trips, and the rest summed in one row.
    const auto listed = client::listedTrips(statistics);
    for (const size_t i : listed) rows.push_back(row(std::to_string(i + 1), statistics.trips[i]));
    if (listed.size() < statistics.trips.size())
        rows.push_back(row(std::to_string(statistics.trips.size() - listed.size()) + " more",
                           client::unlistedTrips(statistics, listed)));
    if (!statistics.trips.empty()) rows.push_back(row("Total", statistics.total));
    return rows;
}

}  // namespace

std::string statisticsTable(const client::TrackStatistics &statistics)
{
    const auto rows = statisticsCells(statistics);
    // Widths are sized from the header row, so no other row may have more cells than the header.
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto &r : rows)
        for (size_t c = 0; c < r.size(); ++c) widths[c] = std::max(widths[c], r[c].size());
    std::string table;
    for (const auto &r : rows) {
        std::string line;
        for (size_t c = 0; c < r.size(); ++c) {
            // Names and times to the left, figures to the right.
            const std::string padding(widths[c] - r[c].size(), ' ');
            line += "  " + (c < 3 ? r[c] + padding : padding + r[c]);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        table += line + "\n";
    }
    return table;
}

}  // namespace trk7700::cli
