// Wayfolk-Tool.exe: the desktop tool's window on Windows, a view over the
// form model.
#include "form_binding.h"
#include "form_library.h"
#include "form_model.h"
#include "form_window.h"
#include "window_host.h"
#include "worker_executor.h"

#include <objbase.h>
#include <windows.h>

#include <memory>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    using namespace wayfolk::win32;
    // The shell's folder dialog needs COM on the window's thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    // The binding, executor and model are made only after the window exists, yet create may
    // already send events, so each handler goes through a pointer that stays null until all three
    // are built.
    FormWindow form;
    FormBinding *binding = nullptr;
    WorkerExecutor *executor = nullptr;
    trk7700::form::FormModel *model = nullptr;
    FormEvents events;
    events.clicked = [&](ControlId id) {
        if (binding != nullptr) binding->clicked(id);
    };
    events.edited = [&](ControlId id) {
        if (binding != nullptr) binding->edited(id);
    };
    events.selected = [&](ControlId id) {
        if (binding != nullptr) binding->selected(id);
    };
    events.focused = [&](ControlId id) {
        if (binding != nullptr) binding->focused(id);
    };
    events.ticked = [&] {
        if (executor != nullptr) executor->tick();
    };
    events.posted = [&](WPARAM, LPARAM posted) {
        if (executor != nullptr) executor->deliver(posted);
    };
    events.closeRequested = [&] {
        // Before the model exists a close request destroys the window directly; afterwards the
        // model decides.
        if (model != nullptr)
            model->requestClose();
        else
            form.destroy();
    };
    if (!form.create(instance, show, std::move(events))) {
        MessageBoxW(nullptr, L"Das Fenster kann nicht angelegt werden.", kWindowTitle, MB_OK | MB_ICONERROR);
        return 1;
    }

    const auto boundLibrary = trk7700::form::makeBoundLibrary();
    WorkerExecutor worker(form);
    WindowHost host(form, [&] {
        if (binding != nullptr) binding->draw();
    });
    trk7700::form::FormModel formModel(*boundLibrary, worker, host, trk7700::form::systemPlaces(std::string()));
    FormBinding formBinding(form, formModel);
    // Assigned only after all three objects are fully built, so no event reaches a half-made one.
    executor = &worker;
    model = &formModel;
    binding = &formBinding;

    formModel.load();
    formBinding.draw();

    MSG message;
    // handleKey swallows Tab and Shift+Tab so they move the focus in the window's own order
    // instead of being dispatched.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (form.handleKey(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Locals are destroyed in reverse order, form last; clearing the pointers keeps events from
    // the form's destruction off the binding, model and worker, which are already gone by then.
    binding = nullptr;
    model = nullptr;
    executor = nullptr;
    CoUninitialize();
    // The exit code carried by WM_QUIT.
    return static_cast<int>(message.wParam);
}
