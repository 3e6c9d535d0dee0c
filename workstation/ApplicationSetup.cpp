#include "workstation/ApplicationSetup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtGlobal>

namespace workstation {

const char kDisplayName[] = "客服工作台";

namespace {

void UseChineseLocale(QApplication& application) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  auto* translator = new QTranslator(&application);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    qWarning("Qt's Chinese translation qtbase_zh_CN is not in %s (Debian: qt6-translations-l10n)",
             qUtf8Printable(folder));
    delete translator;
    return;
  }
  QApplication::installTranslator(translator);
}

// The windows are designed in "宋体", a Song face at 12 pixels whose widths
// their columns and buttons are laid out for. Without one, fontconfig falls
// back to a wider sans face and texts are cut off.
void SubstituteSongFace() {
  QFont::insertSubstitutions(
      QStringLiteral("宋体"),
      {QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
       QStringLiteral("AR PL SungtiL GB"), QStringLiteral("Noto Serif CJK SC")});
}

}  // namespace

void SetUpApplication(QApplication& application) {
  QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kDisplayName));
  UseChineseLocale(application);
  SubstituteSongFace();
}

}  // namespace workstation
