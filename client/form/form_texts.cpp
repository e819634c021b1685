/*
 * Holds every window text as a pattern indexed by its TextId, and fills in a message's arguments
 * on demand. The catalogue is a compile-time array in which each row's position equals its
 * identifier's value, so text finds a pattern by casting the identifier to an index instead of
 * searching. A static assertion refuses to build when a row is out of place or missing. text
 * replaces %1 to %9 with the call's arguments, and fullText puts a message's details under the
 * filled pattern.
 */
#include "form_texts.h"

#include <utility>

namespace trk7700::form {

namespace {

// One catalogue row: the identifier it belongs to, checked against its position at compile time,
// and its pattern.
struct Entry {
    // Compared with the row's position by catalogueInOrder. It is never read by text, which relies
    // on the position alone.
    TextId id;
    // A pattern in the window's language. %1 to %9 mark where arguments go, and any other percent
    // sign is copied as written, such as the "%p %" in progressBar.
    const char *text;
};

// In the order of TextId.
constexpr Entry kCatalogue[] = {
    {TextId::selectComPort, "Bitte Com Port auswählen."},
    {TextId::selectComPortSettings, "Please select COM port"},
    {TextId::comPortNotFound, "Com Port nicht gefunden, oder belegt."},
    {TextId::dumpModeBusy, "Auslesemodus belegt. Wayfolk bitte neustarten."},
    {TextId::cannotOpenComPort, "Kann Com Port nicht öffnen !"},
    {TextId::dumpModeLocked, "Auslese Modus gesperrt !"},
    {TextId::connectionError, "Verbindungsfehler %1"},
    {TextId::libraryResult, "%1"},
    {TextId::plain, "%1"},
    {TextId::readoutDone, "Fertig ausgelesen"},
    {TextId::eraseQuestion, "Alle Daten im Wayfolk löschen?"},
    {TextId::eraseDone, "Daten im Wayfolk erfolgreich gelöscht"},
    {TextId::notConnected, "Nicht verbunden"},
    {TextId::loggerNoAnswer, "Wayfolk Antwortet nicht"},
    {TextId::upgradeQuestion, "Firmware %1 durch %2 ersetzen?"},
    {TextId::upgradeFinish, "F/W Upgrade Finish,Please Remove USB Cable"},
    {TextId::settingsStored, "Daten erfolgreich gespeichert"},
    {TextId::folderMissing,
     "Kein Zielordner angegeben. Bitte mit „Durchsuchen“ einen Ordner wählen oder ihn in das Feld eintragen. Es wurde "
     "nichts ausgelesen."},
    {TextId::folderCannotBeMade, "Der Ordner %1 kann nicht angelegt werden. Es wurde nichts ausgelesen."},
    {TextId::folderInUse,
     "In den Ordner %1 schreibt gerade ein anderer Lauf%2; es schreibt immer nur einer in einen Ordner. Bitte "
     "warten, bis er fertig ist, oder einen anderen Ordner wählen. Es wurde nichts ausgelesen oder geändert."},
    {TextId::folderHolder, " (%1, Prozess %2)"},
    {TextId::folderNotWritable,
     "In den Ordner %1 kann nicht geschrieben werden (%2). Bitte einen Ordner wählen, in den geschrieben werden "
     "darf. Es wurde nichts ausgelesen oder geändert."},
    {TextId::emptyLoggerKept, "%1"},
    {TextId::emptyLoggerKeptFiles, "Der Logger enthält keine Daten; die vorhandenen Dateien bleiben erhalten."},
    {TextId::cannotPlaceText,
     "Die ausgelesene Textdatei kann nicht abgelegt werden (%1). Die Daten liegen in %2; es wurde nichts umgewandelt."},
    {TextId::trackTextMissing, "Die Textdatei %1 ist nicht vorhanden. Es wurde nichts umgewandelt."},
    {TextId::fileNotWritable, "Die Datei %1 kann nicht geschrieben werden. Bitte Ordner und freien Platz prüfen."},
    {TextId::gpsBabelCannotStart,
     "Das Programm \"%1\" (GPSBabel) kann nicht gestartet werden, daher entstehen keine KML-, PLT- oder GPX-Dateien. "
     "%2"},
    {TextId::gpsBabelFromPackage, "Bitte das Debian-Paket \"%1\" installieren (sudo apt install %1)."},
    {TextId::gpsBabelFromDownloadPage,
     "GPSBabel gibt es unter https://www.gpsbabel.org/download.html; nach der Installation wird gpsbabel.exe "
     "im Suchpfad oder im Ordner GPSBabel unter den Programmen gefunden."},
    {TextId::gpsBabelInputFailed,
     "Die Eingabe für GPSBabel kann nicht erstellt werden (%1), daher entstehen keine KML-, PLT- oder GPX-Dateien. "
     "Bitte Ordner und freien Platz prüfen; Textdatei und NMEA-Datei sind vollständig."},
    {TextId::gpsBabelCut,
     "GPSBabel hat %1 nicht vollständig geschrieben (ist der Datenträger voll?). Die Datei wurde nicht angelegt; eine "
     "frühere Datei dieses Namens bleibt erhalten."},
    {TextId::gpsBabelFailed,
     "GPSBabel konnte %1 nicht erstellen: %2. Eine frühere Datei dieses Namens bleibt erhalten; Textdatei und "
     "NMEA-Datei sind vollständig."},
    {TextId::historyNotKept,
     "Die Auslesung konnte nicht im Verlaufsordner %1 gesichert werden: %2. Textdatei und NMEA-Datei sind "
     "vollständig; bitte eine Kopie davon anlegen, bevor die Daten im Wayfolk gelöscht werden."},
    {TextId::fieldNotWhole,
     "%1 nimmt eine ganze Zahl von %2 bis %3 %4; „%5“ ist keine solche Zahl. Bitte korrigieren und erneut "
     "speichern. Es wurde nichts gespeichert."},
    {TextId::settingsNotStored, "%1 Es wurde nichts gespeichert."},
    {TextId::optionsNotStored, "Die Optionen können nicht in %1 gespeichert werden."},
    {TextId::closeDuringReadout,
     "Der Download läuft noch. Abbrechen und das Programm beenden?\n\nJa: das Programm endet sofort; die Dateien "
     "früherer Auslesungen bleiben unverändert, diese Auslesung geht verloren.\nNein: das Fenster schließt sich, "
     "sobald der Download beendet und umgewandelt ist."},
    {TextId::gpsBabelMissingQuestion,
     "GPSBabel (\"%1\") ist nicht zu finden, daher können keine %2-Dateien entstehen. Trotzdem %3, ohne diese "
     "Dateien?"},
    {TextId::gpsBabelMissingChoices,
     "Ja: Textdatei, NMEA-Datei und Karte entstehen wie immer, nur die %1-Dateien nicht.\nNein: es geschieht "
     "nichts; nach der Installation von GPSBabel erneut klicken."},
    {TextId::closeWhileGpsBabelRuns,
     "GPSBabel erstellt noch die KML-, PLT- und GPX-Dateien. GPSBabel beenden und das Programm schließen?\n\nJa: "
     "GPSBabel endet sofort, seine halbfertigen Dateien werden entfernt; Textdatei und NMEA-Datei sind vollständig, "
     "frühere Dateien gleichen Namens bleiben.\nNein: das Fenster schließt sich, sobald GPSBabel fertig ist."},
    {TextId::eraseNotReadOut,
     "Das Log wurde seit dem Verbinden nicht ausgelesen: seine Aufzeichnungen gehen verloren."},
    {TextId::upgradeKeepConnected, "Der Logger darf während des Updates nicht getrennt werden."},
    {TextId::connecting, "Verbinde..."},
    {TextId::searching, "Suche Logger..."},
    {TextId::leavingDumpMode, "Verlasse Dump Mode..."},
    {TextId::leftDumpMode,
     "Dump Mode verlassen; der Logger ist nicht mehr verbunden. Zum Weiterarbeiten „Verbinden“ oder „Auto. "
     "Verbinden“ klicken."},
    {TextId::ending, "Beende..."},
    {TextId::checkingConnection, "Prüfe die Verbindung zum Logger..."},
    {TextId::readingInformation, "Lese Geräteinformation..."},
    {TextId::readingSettings, "Lese Einstellungen..."},
    {TextId::storingSettings, "Speichere Einstellungen..."},
    {TextId::readingImage, "Lese Firmware-Datei..."},
    {TextId::upgrading, "Aktualisiere Firmware..."},
    {TextId::readingLibraryVersion, "Lese DLL-Version..."},
    {TextId::readingGpsTime, "Lese GPS-Zeit..."},
    {TextId::erasing, "Lösche Daten im Wayfolk..."},
    {TextId::elapsed, "%1 %2"},
    {TextId::waitingForLogger, "Warte auf den Logger... %1"},
    {TextId::readingLog, "Lese Log... %1"},
    {TextId::readingLogLeft, "Lese Log... %1, noch etwa %2"},
    {TextId::orderingRecords, "Ordne die Aufzeichnungen... %1"},
    {TextId::writingText, "Schreibe die Textdatei... %1"},
    {TextId::writingNmea, "Schreibe die NMEA-Dateien..."},
    {TextId::startingGpsBabel, "GPSBabel erstellt %1 ..."},
    {TextId::gpsBabelMade, "GPSBabel hat %1 erstellt"},
    {TextId::gpsBabelNotMade, "%1 nicht erstellt"},
    {TextId::gpsBabelNothingMade, "keine KML-, PLT- oder GPX-Datei erstellt"},
    {TextId::recordsLeftOut,
     "%1 von %2 Punkten nicht in %3 übernommen: ihre Werte ergeben keine gültige Position und Zeit (halb "
     "geschriebener Speicher); Textdatei und NMEA-Datei behalten sie"},
    {TextId::marksNotWaypoints, "Markierungen nicht als Wegpunkte übernommen: %1"},
    {TextId::exitStatus, "Rückgabewert %1"},
    {TextId::gpsBabelSkipped, "%1 nicht erstellt: GPSBabel nicht gefunden"},
    {TextId::readoutCancelledForGpsBabel,
     "Nicht ausgelesen: GPSBabel fehlt für %1. Nach der Installation erneut „Log Auslesen“ klicken, oder die Formate "
     "abwählen."},
    {TextId::convertCancelledForGpsBabel, "Nicht umgewandelt: GPSBabel fehlt für %1."},
    {TextId::keepingInHistory, "Sichere die Auslesung im Verlauf..."},
    {TextId::keptInHistory, "im Verlauf gesichert als %1"},
    {TextId::historyNotKeptShort, "nicht im Verlauf gesichert"},
    {TextId::serialUnknownInHistory, "(Seriennummer unbekannt, daher unter 0)"},
    {TextId::progressBar, "%p % · %1 von %2 MB"},
    {TextId::pointsRead, "Fertig ausgelesen: %1 Punkte"},
    {TextId::pointsReadIn, "Fertig ausgelesen: %1 Punkte in %2"},
    {TextId::mapPageWritten, "Karte: %1"},
    {TextId::mapPageNotWritten, "Die Karte %1 konnte nicht geschrieben werden: %2"},
    {TextId::mapPageCannotOpen,
     "Die Karte %1 lässt sich nicht öffnen: der Browser startet nicht. Bitte die Datei von Hand in einem Browser "
     "öffnen."},
    {TextId::alreadyConnected,
     "Der Logger ist schon verbunden; eine zweite Verbindung gibt es nicht. Zum Wechseln erst „Exit Dump Mode“."},
    {TextId::connectedStatus, "Verbunden mit COM%1."},
    {TextId::deviceShown, "Seriennummer %1, Firmware %2."},
    {TextId::settingsReadStatus, "Die Einstellungen des Loggers sind gelesen und stehen auf der Seite."},
    {TextId::folderChosen, "Zielordner: %1"},
    {TextId::folderKept, "Zielordner unverändert: %1"},
    {TextId::noLoggerOnAnyPort, "Auf keinem Port antwortet ein Logger. %1"},
    {TextId::connectionLost,
     "Die Verbindung zum Logger ist getrennt. Bitte den Logger anschließen und „Verbinden“ oder „Auto. Verbinden“ "
     "klicken."},
    {TextId::informationIncomplete,
     "Die Geräteinformation kam nicht ganz an; Seriennummer und Firmware-Version sind unbekannt."},
    {TextId::settingsNotRead, "Die Einstellungen konnten nicht gelesen werden; die Seite zeigt sie nicht."},
    {TextId::notErased, "Nicht gelöscht: die Daten im Wayfolk bleiben erhalten."},
    {TextId::eraseUnclear,
     "Ob die Daten im Wayfolk gelöscht wurden, ist unklar. Bitte neu verbinden und das Log auslesen."},
    {TextId::upgradeCancelled, "Firmware-Update abgebrochen; es wurde nichts gesendet."},
    {TextId::upgradeSent,
     "Firmware %1 gesendet; der Logger startet neu. Danach „Verbinden“ klicken, um seine Version zu lesen."},
    {TextId::upgradeNotConfirmed,
     "Der Logger hat das Update nicht bestätigt. Bitte die Verbindung prüfen und das Update wiederholen."},
    {TextId::upgradeChecksum,
     "Der Logger hat die Firmware wegen eines Prüfsummenfehlers nicht übernommen. Bitte das Update wiederholen."},
    {TextId::upgradeUnclear,
     "Ob die Firmware übernommen wurde, ist unklar. Bitte neu verbinden und die Version prüfen."},
    {TextId::nothingSent, "%1 Es wurde nichts gesendet."},
    {TextId::libraryVersionUnknown, "Die Version der Bibliothek ist unbekannt."},
    {TextId::gpsTimeShown, "%1 (Stunde:Minute:Sekunde, Tag,Monat,Jahr)"},
    {TextId::gpsTimeNotConnected, "Nicht verbunden. Bitte zuerst „Verbinden“ oder „Auto. Verbinden“ klicken."},
    {TextId::gpsTimeInvalid,
     "Der Logger hat noch keine gültige GPS-Zeit. Bitte warten, bis er Empfang hat, und erneut lesen."},
    {TextId::gpsTimeUnknown, "Die GPS-Zeit ist unbekannt."},
    {TextId::storeNoAnswer,
     "Der Logger hat nicht geantwortet; die Einstellungen wurden nicht gespeichert. Bitte die Verbindung prüfen und "
     "erneut speichern."},
    {TextId::storeChecksum,
     "Der Logger hat die Einstellungen wegen eines Prüfsummenfehlers nicht übernommen. Bitte erneut speichern."},
    {TextId::storeUnclear,
     "Ob die Einstellungen gespeichert wurden, ist unklar. Bitte neu verbinden: die Seite zeigt dann, was der Logger "
     "hat."},
    {TextId::hiddenButtonFocus, "Tastaturfokus: „%1“ (unter dem Foto), die Leertaste drückt die Taste."},
    {TextId::closingAfterReadout, "Das Fenster schließt sich, sobald der Download beendet und umgewandelt ist."},
    {TextId::closingAfterCommand, "Das Fenster schließt sich, sobald der laufende Befehl beendet ist."},
    {TextId::imageFolderMissing, "Den Ordner %1 gibt es nicht, oder er kann nicht geöffnet werden."},
    {TextId::imageMissing, "%1 fehlt oder kann nicht gelesen werden. Bitte das Abbild dort ablegen."},
    {TextId::imageSize, "%1 hat nicht die Größe eines Firmware-Abbilds (65536 Bytes)."},
    {TextId::imageWrong, "%1 ist kein Firmware-Abbild für diesen Logger."},
    {TextId::imageChecksum,
     "Die Prüfsumme von %1 stimmt nicht, die Datei ist beschädigt. Bitte das Abbild neu herunterladen."},
    {TextId::pcMemory, "Zu wenig Arbeitsspeicher. Bitte andere Programme schließen."},
    {TextId::imageUnreadable, "Das Firmware-Abbild kann nicht gelesen werden."},
    {TextId::readoutFailed,
     "Das Log wurde nicht ausgelesen; die Dateien früherer Auslesungen bleiben unverändert. Bitte die Verbindung "
     "zum Logger prüfen und erneut „Log Auslesen“ klicken."},
    {TextId::readoutFailedFolder,
     "Das Log wurde nicht ausgelesen: Im Ordner %1 kann keine Datei angelegt oder gelesen werden (schreibgeschützt "
     "oder voll?). Die Dateien früherer Auslesungen bleiben unverändert. Bitte einen Ordner wählen, in den "
     "geschrieben werden darf, und erneut „Log Auslesen“ klicken."},
    {TextId::rolloverQuestion,
     "Die neueste Aufzeichnung ist vom %1, mehr als 1024 Wochen vor heute. Die Daten sind wohl 1024 Wochen zu früh "
     "(GPS-Wochenüberlauf des Empfängers im Logger). Sollen die Daten korrigiert werden?"},
    {TextId::rolloverQuestionDetails,
     "„Ja“ verschiebt sie in der NMEA-Datei, den Markierungsdateien und den KML-, PLT- und GPX-Dateien um 1024 "
     "Wochen; die Textdatei behält sie, wie der Logger sie gab."},
    {TextId::rolloverCorrected, "Daten von %1 Aufzeichnungen um 1024 Wochen korrigiert"},
    {TextId::markFilesMade, "%1 Markierungsdateien"},
    {TextId::brokenOffPartKept, "Die %1 Aufzeichnungen, die vor dem Abbruch ankamen, liegen in %2."},
    {TextId::brokenOffPartNotKept,
     "Die %1 Aufzeichnungen, die vor dem Abbruch ankamen, konnten nicht unter eigenem Namen aufbewahrt werden: %2"},
    {TextId::memoryFill, "Speicher %1 % voll (%2 von %3 Punkten)"},
    {TextId::memoryFullAfter, "voll nach etwa %1 weiterer Aufzeichnung bei einem Punkt alle %2"},
    {TextId::memoryFullAfterByDistance,
     "voll nach etwa %1 weiterer Aufzeichnung bei der zuletzt aufgezeichneten Rate von einem Punkt alle %2 "
     "(Aufzeichnung alle %3 m, die Rate folgt der Geschwindigkeit)"},
    {TextId::memoryFullAfterAtRecentPace,
     "voll nach etwa %1 weiterer Aufzeichnung bei der zuletzt aufgezeichneten Rate von einem Punkt alle %2 "
     "(Intervall unbekannt)"},
    {TextId::memoryOverwriting,
     "Speicher voll: der Logger überschreibt beim Aufzeichnen seine ältesten Punkte; Auslesen und Löschen sichert sie"},
    {TextId::newSinceReadout, "%1 neue Punkte seit der Auslesung vom %2"},
    {TextId::goneFromLogger, "%1 Punkte jener Auslesung nicht mehr im Logger, im Verlauf gesichert als %2"},
    {TextId::lostSpan, "Verloren: die Punkte zwischen %1 und %2"},
    {TextId::firstReadoutOfLogger, "erste Auslesung dieses Loggers, kein Vergleich"},
    {TextId::noComparisonWithoutSerial, "ohne Seriennummer kein Vergleich mit früheren Auslesungen"},
    {TextId::previousReadoutUnreadable, "die vorige Auslesung %1 ist nicht lesbar (%2), kein Vergleich"},
    {TextId::memoryNearlyFull,
     "Der Speicher des Loggers ist zu %1 % voll. Ist er voll, überschreibt der Logger beim Aufzeichnen seine "
     "ältesten Punkte, ohne dass es jemand merkt."},
    {TextId::recordsLost,
     "Punkte sind verloren: der Speicher war voll, und der Logger hat die Punkte zwischen %1 und %2 überschrieben, "
     "bevor sie ausgelesen wurden."},
    {TextId::memoryAdvice,
     "Bitte den Logger öfter auslesen und danach löschen, oder in den Einstellungen ein längeres Intervall "
     "wählen."},
    {TextId::readingHistory, "Lese den Verlauf..."},
    {TextId::historyEmpty, "Der Verlauf in %1 ist noch leer: jede vollständige Auslesung wird dort gesichert."},
    {TextId::historyShown, "Verlauf: %1 gesicherte Auslesungen, keine exportiert."},
    {TextId::historySpan, "%1 bis %2"},
    {TextId::historyEntryUnreadable, "nicht lesbar: %1"},
    {TextId::historyEntryNotExported,
     "Die Auslesung %1 aus dem Verlauf kann nicht exportiert werden: %2. Die Dateien im Zielordner bleiben "
     "unverändert."},
    {TextId::brokenOffConvertQuestion, "Jetzt die üblichen Dateien aus den %1 Aufzeichnungen in %2 machen?"},
    {TextId::brokenOffPartNotConverted,
     "Der abgebrochene Teil %1 kann nicht umgewandelt werden: %2. Er bleibt erhalten; die übrigen Dateien im "
     "Zielordner bleiben unverändert."},
    {TextId::stagingText, "Lese die Aufzeichnungen..."},
    {TextId::portCaption, "Com Port wählen:"},
    {TextId::connectedTo, "Verbunden mit COM  = %1"},
    {TextId::serialNumber, "Seriennummer = %1"},
    {TextId::firmwareVersion, "FW Ver = %1"},
    {TextId::imageVersion, "Bin File FW Version = %1"},
    {TextId::libraryVersion, "DLL Version = %1"},
    {TextId::gpsTime, " GPS UTC Time = %1:%2:%3,   %4,%5,%6"},
    {TextId::firmwareFilePlace, " Firmware file is in  %1"},
    {TextId::unknownVersion, "(Version unbekannt)"},
    {TextId::timeFieldTip, "Es wird alle X Sekunden ein Log geschrieben (%1 bis %2 Sekunden)."},
    {TextId::distanceFieldTip, "Es wird alle X Meter ein Log geschrieben (%1 bis %2 Meter)."},
    {TextId::minSpeedFieldTip,
     "Mindestgeschwindigkeit die erreicht sein muss, damit ein Log geschrieben wird. 0= Geschwindigkeit egal (%1 bis "
     "%2 km/h)."},
    {TextId::secondsUnit, "Sekunden"},
    {TextId::metresUnit, "Meter"},
    {TextId::kmhUnit, "km/h"},
    {TextId::timeFieldName, "Das Log-Intervall in Sekunden"},
    {TextId::distanceFieldName, "Das Log-Intervall in Metern"},
    {TextId::minSpeedFieldName, "Die Minimal Geschwindigkeit"},
};

// Runs at compile time over the whole array. Each row must hold the identifier equal to its index,
// and the array must end exactly at minSpeedFieldName. Example: a row swapped with its neighbour
// fails the first test at the earlier of the two. A row left out shifts every later row and fails
// the same test, or, if it was the last row, fails the length test.
constexpr bool catalogueInOrder()
{
    // Walks by index, because the index itself is what each row's identifier is compared to.
    for (size_t i = 0; i < std::size(kCatalogue); ++i)
        if (static_cast<size_t>(kCatalogue[i].id) != i) return false;
    // The count check catches an array that is in order but too short or too long. It holds only
    // while minSpeedFieldName is the highest identifier that has a text; an identifier added after
    // it needs this line changed too.
    return std::size(kCatalogue) == static_cast<size_t>(TextId::minSpeedFieldName) + 1;
}
// Because a failure here stops the build, text may index kCatalogue without a bounds check for any
// identifier up to minSpeedFieldName.
static_assert(catalogueInOrder(), "every TextId has its text, in the order of the enumeration");

}  // namespace

// Fills a pattern in one left-to-right pass, copying plain characters and replacing each %1 to %9
// with the matching argument. Example: connectedStatus with {"3"} gives "Verbunden mit COM3.".
// elapsed ("%1 %2") with only {"Lese Log..."} gives "Lese Log... ", because the missing second
// argument adds nothing. Arguments are appended and never scanned, so a percent sign inside one
// stays as it is.
std::string text(TextId id, const std::vector<std::string> &arguments)
{
    // The row is found by position alone; the identifier stored in it was checked at compile time.
    const std::string pattern = kCatalogue[static_cast<size_t>(id)].text;
    // Built up piece by piece. Its length has no fixed relation to the pattern's, since an
    // argument can be longer or shorter than its marker.
    std::string result;
    // i advances by one per byte, and once more after a marker, so each marker consumes exactly
    // two bytes of the pattern.
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The look-ahead yields a NUL past the end, so a trailing % is copied as a plain character
        // instead of the loop reading beyond the pattern.
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // Only one digit counts, and zero is not a marker: "%10" becomes the first argument
        // followed by 0, and "%0" is copied unchanged.
        if (pattern[i] == '%' && next >= '1' && next <= '9') {
            // %1 maps to index 0, and %9 to index 8.
            const size_t index = static_cast<size_t>(next - '1');
            // A marker with no argument is dropped rather than left in the text, so a caller
            // passing fewer arguments gets blanks, not stray markers. A marker used twice, as %1
            // is in gpsBabelFromPackage, inserts the same argument twice.
            if (index < arguments.size()) result += arguments[index];
            // Skips the digit, which belongs to the marker just handled.
            ++i;
        } else {
            // Everything else, including a percent sign before a non-digit, is copied byte for
            // byte. Multibyte characters pass through unchanged, since the loop only compares
            // single bytes against '%' and the digits.
            result += pattern[i];
        }
    }
    return result;
}

// Gives the text a dialog shows: the filled pattern and then, when the message carries details, a
// blank line followed by the details as they are. Example: a libraryResult message with a result's
// name and the storeUnclear sentence as details gives the name, an empty line, then that sentence.
std::string fullText(const Message &message)
{
    // The pattern's arguments come from the message, and its details are kept apart from them.
    const std::string first = text(message.id, message.arguments);
    // Details are not run through text, so a %1 or any other percent sign in them stays literal.
    return message.details.empty() ? first : first + "\n\n" + message.details;
}

}  // namespace trk7700::form
