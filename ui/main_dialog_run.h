// The desktop program's one run of its main dialog, the same on every backend.
#ifndef FERROBOX_UI_MAIN_DIALOG_RUN_H_
#define FERROBOX_UI_MAIN_DIALOG_RUN_H_

#include "window/window_services.h"

namespace ui {

// Runs the main dialog modally with the packing workers it starts jobs on, and returns its end
// code (-1 when it could not be made) once every job still running has been cancelled and its
// worker has ended: a job reads the dialog's file list until then. UI thread.
int RunMainDialog(WindowServices& services);

}  // namespace ui

#endif  // FERROBOX_UI_MAIN_DIALOG_RUN_H_
