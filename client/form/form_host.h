#pragma once
// What the model asks of the window around it: to draw its state again, to
// show a message or a question (modal: each returns once the user answered),
// the folder dialog, opening a page, and letting the window go.
#include "form_texts.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace trk7700::form {

enum class Answer { yes, no };

// A readout kept in the history, as the "Verlauf" dialog lists it.
struct HistoryRow {
    std::string name;    // the entry, "<serial>/<time>"
    std::string logger;  // "1234"
    std::string time;    // when it was read out, local
    std::string points;  // "4.713" or why the entry cannot be read
    std::string span;    // first and last record's time, local; empty without dated records
};

class FormHost {
public:
    virtual ~FormHost() = default;
    // The model's view() changed: draw it.
    virtual void viewChanged() = 0;
    // A message box with one OK button and fullText(message) as its text.
    virtual void message(const Message &message) = 0;
    // A question with "Ja" and "Nein"; Enter gives defaultAnswer, Escape and
    // closing the box give no.
    virtual Answer ask(const Message &question, Answer defaultAnswer) = 0;
    // The folder dialog, opened in startFolder; none when cancelled.
    virtual std::optional<std::string> chooseFolder(const std::string &startFolder) = 0;
    // The "Verlauf" dialog: the rows (newest first) and "Exportieren"; the
    // row chosen for export, none when closed without.
    virtual std::optional<size_t> chooseHistoryEntry(const std::vector<HistoryRow> &rows)
    {
        (void)rows;
        return std::nullopt;
    }
    // A file dialog for the firmware image, opened in startFolder; none when cancelled.
    virtual std::optional<std::string> chooseImageFile(const std::string &startFolder, const std::string &imageName)
    {
        (void)startFolder;
        (void)imageName;
        return std::nullopt;
    }
    // Opens a file or page with the system's program for it; false when it cannot.
    virtual bool openUrl(const std::string &path) = 0;
    // The model is done with the window (dump mode left, options stored): it may close.
    virtual void closeWindow() = 0;
    // Ends the program at once, a library call still running on the worker.
    virtual void endProgram() = 0;
};

}  // namespace trk7700::form
