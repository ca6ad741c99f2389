#pragma once

#include <QByteArray>
#include <QString>

class TFLancamentoProposta;

namespace TestSupport {
class DialogAnswerer;

// Writes `contents` to `path`, opens an entry window on it as the file selection window
// does, and waits until it has read the file. Dialogs shown while loading are answered by
// `answerer`.
TFLancamentoProposta *openEntryWindow(const QString &path,
                                      const QByteArray &contents,
                                      DialogAnswerer *answerer = nullptr);
} // namespace TestSupport
