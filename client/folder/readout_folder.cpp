#include "folder/readout_folder.h"

#include "system/calendar.h"
#include "system/file_ops.h"

#include <cstdio>

namespace trk7700::client {
namespace {

std::string twoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

std::string makeDateStamp(const std::tm &t)
{
    return twoDigits(t.tm_mday) + "_" + twoDigits(t.tm_mon + 1) + "-" + std::to_string(t.tm_hour) + "_" +
           twoDigits(t.tm_min) + "_" + twoDigits(t.tm_sec);
}

std::string makeDateStampNow() { return makeDateStamp(localCalendarTime(std::time(nullptr))); }

ReadoutFiles readoutFiles(const std::string &folder, const std::string &stamp)
{
    ReadoutFiles f;
    f.folder = folder;
    f.stamp = stamp;
    const std::string base = inFolder(folder, "Wayfolk" + stamp);
    f.trackText = base + ".txt";
    f.nmea = base + ".nmea";
    f.kml = base + ".kml";
    f.plt = base + ".plt";
    f.gpx = base + ".gpx";
    return f;
}

std::string ReadoutFiles::markFile(const std::string &markText) const
{
    return inFolder(folder, "wayfolk(TAG" + markText + ")" + stamp + ".nmea");
}

std::string partialName(const std::string &path) { return path + ".partial"; }

std::string gpsBabelPartialName(const std::string &output)
{
    const auto dot = output.rfind('.');
    const auto slash = output.find_last_of(std::string("/") + kFolderSeparator);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return output + ".partial";
    return output.substr(0, dot) + ".partial" + output.substr(dot);
}

}  // namespace trk7700::client
