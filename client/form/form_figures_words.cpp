/*
 * Turns track statistics into the status line's German summary: trips and points with singular or
 * plural nouns, then the total distance in kilometres with one decimal and a decimal comma;
 * readoutSummaryWords first computes the statistics from the readout's track text.
 */
#include "form_figures_words.h"

#include <algorithm>
#include <cstdio>

namespace trk7700::form {

std::string figuresSummaryWords(const client::TrackStatistics &statistics)
{
    const size_t trips = statistics.trips.size();
    char distance[64];
    // 12345 metres become "12.3 km" here and "12,3 km" after the replace below.
    std::snprintf(distance, sizeof distance, "%.1f km", statistics.total.distanceMetres / 1000.0);
    std::string shown = distance;
    // A decimal comma, as German writes it.
    std::replace(shown.begin(), shown.end(), '.', ',');
    return std::to_string(trips) + (trips == 1 ? " Fahrt, " : " Fahrten, ") + std::to_string(statistics.total.points) +
           (statistics.total.points == 1 ? " Punkt, " : " Punkte, ") + shown;
}

std::string readoutSummaryWords(const client::ReadoutFiles &files, const client::TrackSplitting &splitting,
                                std::string &error)
{
    client::TrackStatistics statistics;
    if (!client::readoutStatistics(files.trackText, splitting, statistics, error)) return {};
    return figuresSummaryWords(statistics);
}

}  // namespace trk7700::form
