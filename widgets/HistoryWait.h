#pragma once

#include <QtGlobal>

class HistoryService;
class QProgressDialog;

// Waits on the window's thread, without blocking it, for a request of the history service:
// input is held for the first half second (most answers come sooner), then `progress` shows
// with its "Cancelar". True once `answered` is; false when the user cancelled, and the
// request is then cancelled too.
bool awaitHistory(HistoryService &service,
                  quint64 request,
                  const bool &answered,
                  QProgressDialog &progress);
