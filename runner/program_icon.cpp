#include "runner/program_icon.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <QImage>
#include <QPixmap>

#include "runner/win32/resource.h"
#endif

namespace sorvia::runner {

#ifdef Q_OS_WIN
// Qt's window class asks for an icon under a name of its own, so the program's icon, which
// the resource file gives the number 101, is handed to Qt at each of its sizes.
QIcon programIcon() {
  QIcon icon;
  const HINSTANCE module = ::GetModuleHandleW(nullptr);
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
    const auto handle = static_cast<HICON>(
        ::LoadImageW(module, MAKEINTRESOURCEW(IDI_APP_ICON), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
    if (handle == nullptr) continue;
    const QImage image = QImage::fromHICON(handle);
    ::DestroyIcon(handle);
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}
#else
QIcon programIcon() { return QIcon(QStringLiteral(":/runner/sorvia.ico")); }
#endif

}  // namespace sorvia::runner
