// The window's "Fotos verorten …" through the form: a dry run's German table
// that writes nothing, then the real run; the camera's offset typed in or
// found from a photo of a mark, and what stops a run before any photo.
#include "form_geotag.h"
#include "geotag/photo_metadata.h"
#include "support/crafted_track.h"
#include "support/photo_files.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace trk7700;
using namespace trk7700::testing;
namespace fs = std::filesystem;

namespace {

class FormGeotag : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window reads the photos' times in the system's zone.
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        // 10:00:00 to 10:05:00 UTC north, a run of mark 1 at 10:02:00.
        std::vector<CraftedRecord> records;
        for (int s = 0; s <= 300; s += 20) {
            CraftedRecord r{48.0 + s * 0.00001, 11.0, 20, 10, s / 60, s % 60, 10};
            if (s == 120) r.mark = 1;
            records.push_back(r);
        }
        fs::create_directories(dir / "readout");
        ASSERT_FALSE(craftedTrackText(records, dir / "readout").empty());
        fs::create_directories(dir / "photos");
        // The camera runs 37 min 12 s behind; Berlin is UTC+1.
        writeFile(dir / "photos" / "a.jpg", inside);
        writeFile(dir / "photos" / "b.jpg", outside);
        writeFile(dir / "mark.jpg", cameraJpeg({"2026:11:20 10:24:48", "", ""}));  // 10:02:00 UTC
    }
    form::GeotagRequest request(const std::string &offset, const std::string &markPhoto = "") const
    {
        return {(dir / "readout").string(), (dir / "photos").string(), offset, markPhoto, false};
    }

    TempDir dir;
    const std::string inside = cameraJpeg({"2026:11:20 10:25:48", "", ""});   // 10:03:00 UTC
    const std::string outside = cameraJpeg({"2026:11:20 11:00:00", "", ""});  // after the drive
};

}  // namespace

TEST_F(FormGeotag, ADryRunShowsTheTableThenTheRunPlacesThePhotos)
{
    const form::GeotagOutcome dry = form::runGeotag(request("+37:12"), true);
    ASSERT_EQ(dry.problem, "");
    ASSERT_EQ(dry.rows.size(), 2u);
    EXPECT_EQ(dry.rows[0].photo, "a.jpg");
    EXPECT_EQ(dry.rows[0].time, "20.11.2026 11:03:00");
    EXPECT_EQ(dry.rows[0].result, "48,001800 N, 11,000000 O, 100 m");
    EXPECT_TRUE(dry.rows[0].placed);
    EXPECT_EQ(dry.rows[1].result, "unverändert: außerhalb der Aufzeichnung aufgenommen");
    EXPECT_EQ(dry.placed, 1u);
    EXPECT_EQ(readFile(dir / "photos" / "a.jpg"), inside);

    const form::GeotagOutcome run = form::runGeotag(request("+37:12"), false);
    EXPECT_EQ(run.placed, 1u);
    const auto placed = client::readPhotoPosition(readFile(dir / "photos" / "a.jpg"));
    ASSERT_TRUE(placed.has_value());
    EXPECT_NEAR(placed->latitude, 48.0018, 1e-5);
    EXPECT_EQ(readFile(dir / "photos" / "b.jpg"), outside);
}

TEST_F(FormGeotag, APhotoOfTheMarkGivesTheOffset)
{
    const form::GeotagOutcome run = form::runGeotag(request("", (dir / "mark.jpg").string()), true);
    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.offsetNote, "Markierung 1 (--1) um 20.11.2026 11:02:00: Zeitversatz der Kamera +0:37:12.");
    EXPECT_EQ(run.placed, 1u);
}

TEST_F(FormGeotag, WhatStopsARunBeforeAnyPhotoIsTold)
{
    const struct {
        form::GeotagRequest request;
        const char *problem;
    } cases[] = {
        {request("37"), "„37“ ist kein Zeitversatz: bitte ±[HH:]MM:SS angeben, z. B. +37:12."},
        {request("+37:12", (dir / "mark.jpg").string()),
         "Bitte entweder den Zeitversatz oder ein Foto der Markierung angeben, nicht beides."},
        {{(dir / "readout").string(), (dir / "none").string(), "", "", false}, "Im Ordner „"},
        {{(dir / "photos").string(), (dir / "photos").string(), "", "", false}, "ist nicht lesbar."},
    };
    for (const auto &c : cases) {
        const form::GeotagOutcome run = form::runGeotag(c.request, false);
        EXPECT_NE(run.problem.find(c.problem), std::string::npos) << run.problem;
        EXPECT_TRUE(run.rows.empty());
    }
    EXPECT_EQ(readFile(dir / "photos" / "a.jpg"), inside);
}
