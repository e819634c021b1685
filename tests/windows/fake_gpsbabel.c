/* A stand-in for gpsbabel.exe in the tests under Wine. It appends its
 * arguments, one a line in brackets, to the file named by
 * TRK7700_FAKE_GPSBABEL_LOG, followed by "console: none" or "console: own"
 * (whether it was given a console window), then writes a small valid output
 * for each "-o FORMAT -F FILE" pair, as GPSBabel would: a PLT file holds a
 * line for each GGA sentence of its NMEA inputs and each track point of its
 * GPX inputs (one a line, as the readout writes them). */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static long fixesIn(const char *path, const char *inputType)
{
    char line[1024];
    long fixes = 0;
    const int gpx = strcmp(inputType, "gpx") == 0;
    FILE *in = fopen(path, "rb");
    if (in == NULL) return 0;
    while (fgets(line, sizeof line, in) != NULL)
        if (gpx ? strncmp(line, "<trkpt ", 7) == 0 : strncmp(line, "$GPGGA,", 7) == 0) ++fixes;
    fclose(in);
    return fixes;
}

static int writeOutput(const char *format, const char *output, long fixes)
{
    FILE *out = fopen(output, "wb");
    if (out == NULL) return 1;
    if (strncmp(format, "gpx", 3) == 0) /* A GPX of a log with points holds track points. */
        fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.0\" creator=\"test\">\n"
              "<trk><trkseg><trkpt lat=\"48.1\" lon=\"11.5\"/></trkseg></trk>\n</gpx>\n",
              out);
    else if (strncmp(format, "kml", 3) == 0)
        fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n</kml>\n",
              out);
    else if (strncmp(format, "ozi", 3) == 0) { /* "ozi,pack": every track in the one file */
        fprintf(out,
                "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
                "0,2,255,Wayfolk,0,0,2,8421376\r\n%ld\r\n",
                fixes);
        for (long i = 0; i < fixes; ++i) fputs("  48.100000,  11.500000,0,1000.0,46000.0,01-Jan-26, 00:00:00\r\n", out);
    } else {
        fclose(out);
        return 1;
    }
    return fclose(out) == 0 ? 0 : 1;
}

int main(int argc, char **argv)
{
    const char *logName = getenv("TRK7700_FAKE_GPSBABEL_LOG");
    const char *inputType = "";
    long fixes = 0;
    int outputs = 0, failed = 0;
    FILE *log = logName != NULL ? fopen(logName, "ab") : NULL;
    for (int i = 1; i < argc; ++i)
        if (log != NULL) fprintf(log, "[%s]\n", argv[i]);
    if (log != NULL) {
        fprintf(log, "console: %s\n", GetConsoleWindow() != NULL ? "own" : "none");
        fclose(log);
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], "-i") == 0) inputType = argv[i + 1];
        if (strcmp(argv[i], "-f") == 0) fixes += fixesIn(argv[i + 1], inputType);
        if (strcmp(argv[i], "-o") == 0 && i + 3 < argc && strcmp(argv[i + 2], "-F") == 0) {
            ++outputs;
            failed |= writeOutput(argv[i + 1], argv[i + 3], fixes);
        }
    }
    return outputs > 0 && !failed ? 0 : 1;
}
