/*
 * Shows the main dialog modally, then cancels and awaits its packing jobs while the dialog still
 * exists.
 */
#include "ui/main_dialog_run.h"

#include "packaging/packing_workers.h"
#include "ui/main_dialog.h"

namespace ui {

int RunMainDialog(WindowServices& services) {
  packaging::PackingWorkers workers;
  CMainDlg dialog(services, workers);
  const int code = services.RunModal(dialog);
  workers.CancelAll();
  workers.Wait(services);
  return code;
}

}  // namespace ui
